/*
 * Plays one application on two outputs by way of a combine sink over both. The policy functions
 * compare the members wanted with those owned and choose an action, MultiOutputRouteManager
 * carries it out and remembers one device per owner, and CombineSinkHAL turns it into sound server
 * calls. When no device can be made, the route is the primary output alone. The uid is also the
 * sink's name: devices are found and removed by it, and leftovers are recognised by its prefix.
 */
#include "FerrickAudio/MultiOutput.h"

#include "FerrickAudio/AudioDevices.h"
#include "Platform/SoundServer.h"

namespace ferrick::audio {

namespace MultiOutputAggregatePolicy {

QStringList desiredMembers(const QString &primary, const std::optional<QString> &secondary)
{
    // A second output equal to the primary counts as none, so "3" with "3" needs no device. The
    // primary comes first, and lifecycleAction() compares in order, so swapping the two outputs
    // replaces the device.
    if (!secondary || *secondary == primary)
        return {primary};
    return {primary, *secondary};
}

LifecycleAction lifecycleAction(const std::optional<QStringList> &existing, const QStringList &desired)
{
    using K = LifecycleAction::Kind;
    // With {"3","5"} owned, wanting the same list changes nothing, wanting {"3"} destroys the
    // device and wanting {"3","7"} replaces it.
    if (existing) {
        if (*existing == desired)
            return {};
        if (desired.size() < 2)
            return {K::Destroy, {}};
        return {K::Replace, desired};
    }
    if (desired.size() < 2)
        return {};
    return {K::Create, desired};
}

} // namespace MultiOutputAggregatePolicy

MultiOutputRouteManager::MultiOutputRouteManager(AggregateDeviceHALControlling &hal)
    : m_hal(hal)
{
}

QString MultiOutputRouteManager::resolveRoute(const QString &ownerKey, const QString &primary,
                                              const std::optional<QString> &secondary)
{
    using K = MultiOutputAggregatePolicy::LifecycleAction::Kind;
    const QStringList desired = MultiOutputAggregatePolicy::desiredMembers(primary, secondary);
    const auto it = m_owned.find(ownerKey);
    const std::optional<QStringList> existing = it != m_owned.end() ? std::optional(it->second.members) : std::nullopt;
    const auto action = MultiOutputAggregatePolicy::lifecycleAction(existing, desired);
    switch (action.kind) {
    case K::None:
        // No action means either that the owned device already has these members, or that none is
        // owned and one output is enough.
        return it != m_owned.end() ? it->second.routeToken : primary;
    case K::Destroy: {
        // Destroy is chosen only for an existing device, so the iterator is valid. The uid is
        // copied because erasing the entry ends its life.
        const QString uid = it->second.uid;
        m_owned.erase(it);
        m_hal.destroyAggregate(uid);
        return primary;
    }
    case K::Create:
    case K::Replace:
        break;
    }
    // Only Replace gets here with a device owned. The old one goes first, and the entry with it,
    // so if the creation below fails the owner has nothing recorded and the next request tries
    // Create.
    if (it != m_owned.end()) {
        const QString uid = it->second.uid;
        m_owned.erase(it);
        m_hal.destroyAggregate(uid);
    }
    const auto created = m_hal.createStackedAggregate(ownerKey, action.members);
    if (!created)
        return primary;
    m_owned[ownerKey] = Owned{created->uid, created->routeToken, action.members};
    return created->routeToken;
}

void MultiOutputRouteManager::release(const QString &ownerKey)
{
    const auto it = m_owned.find(ownerKey);
    if (it == m_owned.end())
        return;
    const QString uid = it->second.uid;
    m_owned.erase(it);
    m_hal.destroyAggregate(uid);
}

void MultiOutputRouteManager::releaseAll()
{
    auto owned = std::move(m_owned);
    // A moved-from map has no guaranteed content, so it is emptied explicitly.
    m_owned.clear();
    for (const auto &[key, o] : owned)
        m_hal.destroyAggregate(o.uid);
}

void MultiOutputRouteManager::recoverFromPriorCrash()
{
    // Removes devices by prefix without looking at m_owned, so it has to run before the first
    // resolveRoute(); later it would take away devices in use.
    for (const QString &uid : m_hal.existingOwnedAggregateUIDs())
        m_hal.destroyAggregate(uid);
}

CombineSinkHAL::CombineSinkHAL(std::shared_ptr<platform::SoundServer> server, std::function<quint64()> nowMilliseconds)
    : m_server(std::move(server))
    , m_now(std::move(nowMilliseconds))
{
}

namespace {

/// Sink names are the server's own words for sinks; they go into a module's
/// argument text, so only names of plain characters are accepted.
bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-')
              || c == QLatin1Char(':') || c == QLatin1Char('@')))
            return false;
    }
    return true;
}

} // namespace

std::optional<AggregateDeviceHALControlling::Created> CombineSinkHAL::createStackedAggregate(const QString &ownerKey,
                                                                                           const QStringList &members)
{
    if (members.size() < 2 || !isPlainName(ownerKey))
        return std::nullopt;
    const auto sinks = m_server->sinks();
    if (!sinks)
        return std::nullopt;
    QStringList names;
    for (const QString &token : members) {
        const auto index = routeIndex(token);
        const platform::SoundSink *found = nullptr;
        for (const platform::SoundSink &s : *sinks) {
            if (index && s.index == *index)
                found = &s;
        }
        // One member that can't be found or named fails the whole creation, since the manager
        // records the full member list as what the device plays on.
        if (!found || !isPlainName(found->name))
            return std::nullopt;
        names << found->name;
    }
    // For owner 412 at 1000 ms the name is the prefix followed by "412.1000". The time gives a
    // replacement a name different from its predecessor's.
    const QString uid = QString::fromLatin1(multiOutputPrefix) + ownerKey + QLatin1Char('.') + QString::number(m_now());
    // Blanks, commas and quotes structure this text; isPlainName() lets none of them through, so
    // each name stays a single word.
    const QString arguments =
        QStringLiteral("sink_name=%1 slaves=%2 sink_properties='device.description=\"Ondrel Multi-Output\" %3=1'")
            .arg(uid, names.join(QLatin1Char(',')), QString::fromLatin1(privateSinkProperty));
    if (!m_server->loadModule(QStringLiteral("module-combine-sink"), arguments))
        return std::nullopt;
    // Routes are sink indexes, and the new sink has one only after loading, so the list is read
    // again and searched by name.
    const auto after = m_server->sinks();
    if (after) {
        for (const platform::SoundSink &s : *after) {
            if (s.name == uid)
                return Created{QString::number(s.index), uid};
        }
    }
    // Loaded but not found: take it away again rather than leave it unowned.
    destroyAggregate(uid);
    return std::nullopt;
}

bool CombineSinkHAL::destroyAggregate(const QString &uid)
{
    const auto sinks = m_server->sinks();
    if (!sinks)
        return true;
    const platform::SoundSink *target = nullptr;
    for (const platform::SoundSink &s : *sinks) {
        if (s.name == uid)
            target = &s;
    }
    // A sink that is no longer listed counts as removed, so a second call for the same uid also
    // reports true.
    if (!target)
        return true;
    // Streams go to the default output first: unloading a combine sink that
    // still carries a stream can end the server.
    const auto info = m_server->serverInfo();
    std::optional<quint32> fallback;
    for (const platform::SoundSink &s : *sinks) {
        if (info && s.name == info->defaultSink && s.index != target->index)
            fallback = s.index;
    }
    // When the default output is unknown or is the sink being removed, the first other sink that
    // isn't private takes the streams.
    if (!fallback) {
        for (const platform::SoundSink &s : *sinks) {
            if (s.index != target->index && !SoundServerRouting::isPrivate(s)) {
                fallback = s.index;
                break;
            }
        }
    }
    if (const auto streams = m_server->streams(); streams && fallback) {
        for (const platform::SoundStream &st : *streams) {
            if (st.sink == target->index)
                m_server->moveStream(st.index, *fallback);
        }
    }
    // Without an owning module there is nothing to unload: the sink stays and the result is false.
    if (!target->ownerModule)
        return false;
    return m_server->unloadModule(*target->ownerModule);
}

QStringList CombineSinkHAL::existingOwnedAggregateUIDs()
{
    QStringList uids;
    if (const auto sinks = m_server->sinks()) {
        for (const platform::SoundSink &s : *sinks) {
            // m_owned is lost when the process ends, so the name is what identifies devices from
            // an earlier run.
            if (s.name.startsWith(QLatin1String(multiOutputPrefix)))
                uids << s.name;
        }
    }
    return uids;
}

} // namespace ferrick::audio
