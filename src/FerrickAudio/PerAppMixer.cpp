#include "FerrickAudio/PerAppMixer.h"

#include "Platform/Logger.h"

#include <algorithm>
namespace ferrick::audio {

namespace {

const platform::Logger &laneLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.mixer"), QStringLiteral("lane"));
    return logger;
}

QString routeText(const std::optional<QString> &route)
{
    return route ? *route : QStringLiteral("system default");
}

} // namespace

PerAppMixer::PerAppMixer(Inputs inputs)
    : m(std::move(inputs))
    , m_multiOutput(m.hal)
{
    m_multiOutput.recoverFromPriorCrash();
    // A connection that returns may be to the run the lanes held streams on.
    m_connections = m.server->observe([this, alive = std::weak_ptr<bool>(m_alive),
                                       queue = &m.mainQueue](platform::SoundServerEvent event) {
        if (event != platform::SoundServerEvent::Connected)
            return;
        queue->post([this, alive] {
            if (auto a = alive.lock(); a && *a)
                settleLedger();
        });
    });
}

PerAppMixer::~PerAppMixer()
{
    *m_alive = false;
    m_serverEvents.reset();
    m_connections.reset();
}

template<typename F>
std::function<void(bool)> PerAppMixer::weakly(F f)
{
    return [alive = std::weak_ptr<bool>(m_alive), this, f](bool result) {
        if (auto a = alive.lock(); a && *a)
            f(result);
    };
}

std::optional<QString> PerAppMixer::currentDefaultOutputToken()
{
    const auto info = m.server->serverInfo();
    const auto sinks = info ? m.server->sinks() : std::nullopt;
    if (!sinks)
        return std::nullopt;
    for (const platform::SoundSink &s : *sinks) {
        if (s.name == info->defaultSink)
            return QString::number(s.index);
    }
    return std::nullopt;
}

std::optional<QString> PerAppMixer::resolvedRoute(const AppAudioProfile &profile)
{
    m_lastRawRoute[profile.appID] = RawRoute{profile.routeDeviceID, profile.secondaryRouteDeviceID};
    if (!profile.secondaryRouteDeviceID) {
        m_multiOutput.release(profile.appID);
        return profile.routeDeviceID;
    }
    const std::optional<QString> primary =
        profile.routeDeviceID ? profile.routeDeviceID : currentDefaultOutputToken();
    if (!primary) {
        m_multiOutput.release(profile.appID);
        return std::nullopt;
    }
    return m_multiOutput.resolveRoute(profile.appID, *primary, profile.secondaryRouteDeviceID);
}

std::shared_ptr<MixerLane> PerAppMixer::makeLane(qint64 pid, quint64 startTime, const Settings &settings)
{
    return std::make_shared<MixerLane>(pid, startTime, settings.gain, settings.route, m.server, m.ledger, m.startTime);
}

bool PerAppMixer::apply(const AppAudioProfile &profile, const AudioApp &app)
{
    const auto pid = validPid(profile.appID);
    if (!pid)
        return false;
    const QString appID = profile.appID;
    const float gain = MixerPolicy::effectiveGain(profile);
    const std::optional<QString> route = resolvedRoute(profile);
    const auto it = m_lanes.find(appID);
    if (it != m_lanes.end()) {
        const std::shared_ptr<MixerLane> lane = it->second;
        lane->setGain(gain);
        dispatchGain(lane);
        const auto last = m_lastSettings.find(appID);
        if (last == m_lastSettings.end() ? route.has_value() : last->second.route != route)
            dispatchRouteChange(appID, lane, route);
        m_lastSettings[appID] = Settings{gain, route};
        return true;
    }
    // The lane is for the process the caller saw; a later one reusing the id keeps its streams.
    const quint64 startTime =
        app.startTime != 0 ? app.startTime : (m.startTime ? m.startTime(*pid).value_or(0) : 0);
    const std::shared_ptr<MixerLane> lane = makeLane(*pid, startTime, Settings{gain, route});
    m_lanes[appID] = lane;
    m_lastSettings[appID] = Settings{gain, route};
    m_removedLaneStatuses.remove(appID);
    if (m_lanes.size() == 1)
        armWatchdog();
    dispatchStart(appID, lane);
    return true;
}

void PerAppMixer::dispatchStart(const QString &appID, const std::shared_ptr<MixerLane> &lane)
{
    ++m_startsInFlight[appID];
    m.executor.run([lane] { return lane->start(); }, weakly([this, appID, lane](bool started) {
                       if (--m_startsInFlight[appID] <= 0)
                           m_startsInFlight.erase(appID);
                       if (!started)
                           stopAndRemoveLane(appID, lane);
                   }));
}

void PerAppMixer::dispatchGain(const std::shared_ptr<MixerLane> &lane)
{
    if (!lane->reserveGainApplication())
        return;
    m.executor.run(
        [lane] {
            lane->applyQueuedGain();
            return true;
        },
        nullptr);
}

void PerAppMixer::dispatchRouteChange(const QString &appID, const std::shared_ptr<MixerLane> &lane,
                                      const std::optional<QString> &route)
{
    const quint64 epoch = ++m_routeEpoch[appID];
    lane->reserveRouteChange();
    m.executor.run([lane, route] { return lane->performQueuedRouteChange(route); },
                   weakly([this, appID, lane, route, epoch](bool ok) {
                       const auto it = m_routeEpoch.find(appID);
                       if (it == m_routeEpoch.end() || it->second != epoch)
                           return;
                       if (ok) {
                           laneLog().notice(QStringLiteral("re-routed %1 to %2").arg(appID, routeText(route)));
                           const auto last = m_lastSettings.find(appID);
                           m_lastSettings[appID] = Settings{last != m_lastSettings.end() ? last->second.gain : 1.0f, route};
                       } else {
                           laneLog().notice(QStringLiteral("re-route of %1 to %2 failed — stopping the lane so the app "
                                                           "is unmuted")
                                                .arg(appID, routeText(route)));
                           stopAndRemoveLane(appID, lane);
                       }
                   }));
}

void PerAppMixer::dispatchStop(const std::shared_ptr<MixerLane> &lane)
{
    m.executor.run([lane] { return lane->stop(); }, weakly([this, lane](bool done) {
                       // A refused put-back is tried again by the watchdog.
                       if (!done) {
                           m_retiring.push_back(lane);
                           armWatchdog();
                       } else if (m.ledger->owes()) {
                           scheduleTick();
                       }
                   }));
}

void PerAppMixer::forget(const QString &appID)
{
    m_lanes.erase(appID);
    m_lastSettings.erase(appID);
    m_lastRawRoute.erase(appID);
    m_routeEpoch.erase(appID);
    m_multiOutput.release(appID);
    if (m_lanes.empty() && m_retiring.empty() && !m.ledger->owes())
        disarmWatchdog();
}

void PerAppMixer::stop(const QString &appID)
{
    const auto it = m_lanes.find(appID);
    if (it == m_lanes.end())
        return;
    const std::shared_ptr<MixerLane> lane = it->second;
    forget(appID);
    dispatchStop(lane);
}

void PerAppMixer::stopAndRemoveLane(const QString &appID, const std::shared_ptr<MixerLane> &lane)
{
    const auto it = m_lanes.find(appID);
    if (it == m_lanes.end() || it->second != lane)
        return;
    const MixerLaneStatus status = lane->laneStatus();
    if (status.error)
        m_removedLaneStatuses[appID] = status;
    forget(appID);
    dispatchStop(lane);
}

void PerAppMixer::stopAll()
{
    auto lanes = std::move(m_lanes);
    m_lanes.clear();
    m_lastSettings.clear();
    m_lastRawRoute.clear();
    m_routeEpoch.clear();
    if (m_retiring.empty())
        disarmWatchdog();
    m_multiOutput.releaseAll();
    for (auto &[id, lane] : lanes)
        dispatchStop(lane);
}

QStringList PerAppMixer::activeAppIDs() const
{
    QStringList ids;
    for (const auto &[id, lane] : m_lanes)
        ids << id;
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<LaneDiagnostics> PerAppMixer::laneDiagnostics() const
{
    QList<LaneDiagnostics> out;
    for (const auto &[id, lane] : m_lanes)
        out.append(LaneDiagnostics{id, lane->streamCount(), lane->outputToken()});
    return out;
}

QHash<QString, MixerLaneStatus> PerAppMixer::laneStatuses() const
{
    QHash<QString, MixerLaneStatus> out = m_removedLaneStatuses;
    for (const auto &[id, lane] : m_lanes)
        out[id] = lane->laneStatus();
    return out;
}

void PerAppMixer::scheduleTick()
{
    if (m_watchdog.isScheduled())
        return;
    m_watchdog = platform::ScheduledTask(m.mainQueue, m.mainQueue.postAfter(watchdogInterval, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (auto a = alive.lock(); a && *a)
            watchdogTick();
    }));
}

void PerAppMixer::settleLedger()
{
    m.executor.run(
        [ledger = m.ledger, server = m.server, startTime = m.startTime] {
            const bool owed = ledger->owes();
            const int putBack = ledger->settle(*server, startTime);
            if (owed && !ledger->owes())
                laneLog().notice(QStringLiteral("put back what the lanes held while the sound server was out of reach "
                                                "(%1 stream(s))")
                                     .arg(putBack));
            return !ledger->owes();
        },
        weakly([this](bool settled) {
            if (!settled)
                scheduleTick();
        }));
}

void PerAppMixer::armWatchdog()
{
    // A tick scheduled only for the ledger leaves the default output unread.
    if (m_watchdog.isScheduled() && m_serverEvents.isActive())
        return;
    m_lastKnownDefaultOutput = currentDefaultOutputToken();
    scheduleTick();
    if (!m_serverEvents.isActive()) {
        // Server news come on its thread; each kind becomes one task on the main queue.
        m_serverEvents = m.server->observe([this, alive = std::weak_ptr<bool>(m_alive), pending = m_eventPending,
                                            queue = &m.mainQueue](platform::SoundServerEvent event) {
            if (event == platform::SoundServerEvent::Sinks || pending->exchange(true))
                return;
            queue->post([this, alive, pending] {
                pending->store(false);
                auto a = alive.lock();
                if (!a || !*a || m_lanes.empty())
                    return;
                handleDefaultOutputChange(currentDefaultOutputToken());
                syncLanes();
            });
        });
    }
}

void PerAppMixer::disarmWatchdog()
{
    m_watchdog.reset();
    m_serverEvents.reset();
    m_lastKnownDefaultOutput.reset();
}

void PerAppMixer::watchdogTick()
{
    m_watchdog = platform::ScheduledTask();
    if (!m_lanes.empty()) {
        handleDefaultOutputChange(currentDefaultOutputToken());
        syncLanes();
    }
    if (m.ledger->owes())
        settleLedger();
    auto retiring = std::move(m_retiring);
    m_retiring.clear();
    for (const auto &lane : retiring) {
        m.executor.run([lane] { return lane->retryRelease(); }, weakly([this, lane](bool done) {
                           if (!done)
                               m_retiring.push_back(lane);
                       }));
    }
    if (!m_lanes.empty() || !retiring.empty() || m.ledger->owes())
        scheduleTick();
}

void PerAppMixer::syncLanes()
{
    for (const auto &[id, laneRef] : m_lanes) {
        const QString appID = id;
        const std::shared_ptr<MixerLane> lane = laneRef;
        if (m_startsInFlight.count(appID))
            continue;
        m.executor.run([lane] { return lane->sync(); }, weakly([this, appID, lane](bool movedByServer) {
                           const auto it = m_lanes.find(appID);
                           if (!movedByServer || it == m_lanes.end() || it->second != lane || autoRecoverySuppressed)
                               return;
                           laneLog().notice(QStringLiteral("engine for %1 reported a configuration change (it has "
                                                           "already stopped itself) — rebuilding")
                                                .arg(appID));
                           const auto last = m_lastSettings.find(appID);
                           dispatchRouteChange(appID, lane,
                                               last != m_lastSettings.end() ? last->second.route : std::nullopt);
                       }));
    }
}

void PerAppMixer::handleDefaultOutputChange(const std::optional<QString> &token)
{
    if (autoRecoverySuppressed)
        return;
    if (!MixerPolicy::defaultOutputDidChange(m_lastKnownDefaultOutput, token)) {
        laneLog().debug(QStringLiteral("default output notification resolved to the same device — ignored"));
        return;
    }
    laneLog().notice(QStringLiteral("system output moved %1 → %2")
                         .arg(m_lastKnownDefaultOutput.value_or(QStringLiteral("none")),
                              token.value_or(QStringLiteral("none"))));
    m_lastKnownDefaultOutput = token;
    for (const auto &[id, laneRef] : m_lanes) {
        const QString appID = id;
        const std::shared_ptr<MixerLane> lane = laneRef;
        const bool following = lane->isFollowingSystemFallback();
        const RawRoute raw = m_lastRawRoute.count(appID) ? m_lastRawRoute[appID] : RawRoute{};
        const auto last = m_lastSettings.find(appID);
        const std::optional<QString> lastRoute = last != m_lastSettings.end() ? last->second.route : std::nullopt;
        if (raw.primary) {
            if (following)
                dispatchRouteChange(appID, lane, lastRoute);
        } else if (following) {
            dispatchRouteChange(appID, lane, lastRoute);
        } else if (raw.secondary) {
            std::optional<QString> route;
            const std::optional<QString> primary = token ? token : currentDefaultOutputToken();
            if (primary)
                route = m_multiOutput.resolveRoute(appID, *primary, raw.secondary);
            else
                m_multiOutput.release(appID);
            dispatchRouteChange(appID, lane, route);
        } else {
            m_multiOutput.release(appID);
            dispatchRouteChange(appID, lane, std::nullopt);
        }
    }
}

} // namespace ferrick::audio
