#include "FerrickClipboard/FrontmostApplicationTracker.h"

#include "Platform/ApplicationDirectory.h"
#include "Platform/FrontApplicationObserver.h"

namespace ferrick::clipboard {

FrontmostApplicationTracker::FrontmostApplicationTracker(platform::FrontApplicationObserver &observer,
                                                         platform::ApplicationDirectory &applications, qint64 ownPid)
    : m_applications(applications)
    , m_ownPid(ownPid)
    , m_subscription(observer.observeActivation([this](qint64 pid) { activated(pid); }))
{
    // The observer reports the window in front once, when it starts, which
    // may be before this tracker listens: what it last reported is in front.
    if (const std::optional<qint64> front = observer.frontApplication(); front && *front != ownPid)
        m_current = named(*front);
}

core::Subscription
FrontmostApplicationTracker::observeActivation(std::function<void(const std::optional<QString> &)> handler)
{
    return m_activated.connect(std::move(handler));
}

void FrontmostApplicationTracker::activated(qint64 pid)
{
    if (pid == m_ownPid)
        return;
    m_current = named(pid);
    m_activated.emit(m_current.bundleID);
}

FrontmostApplication FrontmostApplicationTracker::named(qint64 pid) const
{
    const auto identity = pid > 0 ? m_applications.identify(pid) : std::nullopt;
    return identity ? FrontmostApplication{identity->bundleID, identity->name} : FrontmostApplication{};
}

} // namespace ferrick::clipboard
