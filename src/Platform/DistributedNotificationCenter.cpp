/*
 * Keeps one signal per notification name, in separate maps for string-map payloads and malformed
 * ones; observing connects a handler to the name's signal, creating it on first use, and a
 * backend's delivery emits to whatever is connected there.
 */
#include "Platform/DistributedNotificationCenter.h"

namespace ferrick::platform {

namespace {

template<typename Map>
auto &signalFor(Map &map, const QString &name)
{
    // Indexing inserts a null pointer for a name not yet in the map, so the signal has to be made
    // before the dereference. A second observer of the same name finds the slot filled and joins
    // that signal.
    auto &slot = map[name];
    if (!slot)
        slot = std::make_unique<typename Map::mapped_type::element_type>();
    return *slot;
}

} // namespace

DistributedNotificationCenter::DistributedNotificationCenter() = default;
DistributedNotificationCenter::~DistributedNotificationCenter() = default;

core::Subscription DistributedNotificationCenter::observe(const QString &name, Handler handler)
{
    return signalFor(m_observers, name).connect(std::move(handler));
}

core::Subscription DistributedNotificationCenter::observeMalformed(const QString &name, MalformedHandler handler)
{
    return signalFor(m_malformedObservers, name).connect(std::move(handler));
}

void DistributedNotificationCenter::deliver(const QString &name, const NotificationUserInfo &userInfo)
{
    // Look the signal up without creating one: most names on the bus are not ours.
    const auto it = m_observers.find(name);
    if (it != m_observers.end())
        it->second->emit(userInfo);
}

void DistributedNotificationCenter::deliverMalformed(const QString &name, const QString &reason)
{
    const auto it = m_malformedObservers.find(name);
    if (it != m_malformedObservers.end())
        it->second->emit(reason);
}

} // namespace ferrick::platform
