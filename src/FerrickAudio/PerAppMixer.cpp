/*
 * Keeps one MixerLane for each application with an applied profile and holds the lanes on the
 * right output as the default moves. Calls to the sound server run as executor tasks that capture
 * the objects they need and not the mixer; results that matter come back through weakly(), which
 * drops them once the mixer is gone. While lanes exist, a repeating tick and server events both
 * lead to checkDefaultOutput(), which re-routes the lanes and then syncs them. Lanes that couldn't
 * give their streams back wait in m_retiring, and they and the ledger's debts are tried again on
 * later ticks.
 */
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

QString routeText(const std::optional<QString> &primary, const std::optional<QString> &secondary)
{
    const QString text = primary ? *primary : QStringLiteral("system default");
    return secondary ? text + QStringLiteral(" and ") + *secondary : text;
}

} // namespace

ServerReading<QString> readDefaultOutput(platform::SoundServer &server)
{
    const auto info = server.serverInfo();
    const auto sinks = info ? server.sinks() : std::nullopt;
    // If either call failed, nothing can be said about the default output.
    if (!sinks)
        return ServerReading<QString>::unknown();
    for (const platform::SoundSink &s : *sinks) {
        if (s.name == info->defaultSink)
            return ServerReading<QString>::of(QString::number(s.index));
    }
    // Both calls worked but no listed sink bears the default's name. This is a known "none", which
    // counts as a change when an output was known before; an unknown reading doesn't.
    return ServerReading<QString>::of(std::nullopt);
}

PerAppMixer::PerAppMixer(Inputs inputs)
    : m(std::move(inputs))
    , m_multiOutput(std::make_shared<MultiOutputRouteManager>(m.hal))
    , m_defaultReads(m.executor)
{
    // Queued before any lane can ask for a second output, because the recovery would remove that
    // device too. The shared pointer keeps the manager alive for tasks that outlast the mixer; the
    // manager only refers to the hal, which has to outlive them as well.
    m.executor.run(
        [multiOutput = m_multiOutput] {
            multiOutput->recoverFromPriorCrash();
            return true;
        },
        nullptr);
    // A connection that returns may be to the run the lanes held streams on.
    m_connections = m.server->observe([this, alive = std::weak_ptr<bool>(m_alive),
                                       queue = &m.mainQueue](platform::SoundServerEvent event) {
        if (event != platform::SoundServerEvent::Connected)
            return;
        // The observer does no more than post, so the ledger is settled from the main queue. The
        // queue's address is captured separately so that the mixer isn't touched before the check
        // of m_alive.
        queue->post([this, alive] {
            if (auto a = alive.lock(); a && *a)
                settleLedger();
        });
    });
}

PerAppMixer::~PerAppMixer()
{
    *m_alive = false;
    // Dispatches no stops: lanes still in m_lanes are merely let go. Putting streams back is the
    // work of stop() and stopAll().
    m_serverEvents.reset();
    m_connections.reset();
}

template<typename F>
std::function<void(bool)> PerAppMixer::weakly(F f)
{
    // Wraps f so that it runs only while the mixer exists. The check and the call are separate
    // steps, so the wrapper has to run on the thread that destroys the mixer.
    return [alive = std::weak_ptr<bool>(m_alive), this, f](bool result) {
        if (auto a = alive.lock(); a && *a)
            f(result);
    };
}

std::optional<QString> PerAppMixer::resolveRoute(MultiOutputRouteManager &multiOutput, platform::SoundServer &server,
                                                 const QString &appID, const RouteRequest &request)
{
    if (!request.secondary) {
        // Without a second output the application needs no combine device, and an empty primary is
        // passed on as it is, meaning the system default.
        multiOutput.release(appID);
        return request.primary;
    }
    std::optional<QString> primary = request.primary;
    // A combine device needs a definite sink as its first member, so following the default means
    // looking it up now. This is why such lanes must be resolved again whenever the default moves.
    if (!primary) {
        const ServerReading<QString> current = readDefaultOutput(server);
        // Nothing is known to have changed: the second output stays as it is.
        if (!current.known)
            return multiOutput.ownedRoute(appID);
        primary = current.value;
    }
    if (!primary) {
        // The default is known to be none, so a combine device would have no primary; it is
        // released although a second output is wanted.
        multiOutput.release(appID);
        return std::nullopt;
    }
    return multiOutput.resolveRoute(appID, *primary, request.secondary);
}

std::shared_ptr<MixerLane> PerAppMixer::makeLane(qint64 pid, quint64 startTime, const Settings &settings)
{
    // The route is resolved on the lane queue before the first start.
    return std::make_shared<MixerLane>(pid, startTime, settings.gain, std::nullopt, m.server, m.ledger, m.startTime);
}

bool PerAppMixer::apply(const AppAudioProfile &profile, const AudioApp &app)
{
    const auto pid = validPid(profile.appID);
    if (!pid)
        return false;
    const QString appID = profile.appID;
    const float gain = MixerPolicy::effectiveGain(profile);
    const RouteRequest route{profile.routeDeviceID, profile.secondaryRouteDeviceID};
    const auto it = m_lanes.find(appID);
    if (it != m_lanes.end()) {
        const std::shared_ptr<MixerLane> lane = it->second;
        // An existing lane is adjusted in place and not started again.
        lane->setGain(gain);
        dispatchGain(lane);
        const auto last = m_lastSettings.find(appID);
        // A route task is sent only when the request differs from the last one; without a record
        // it is compared with an empty request, the system default. A changed volume alone thus
        // sends no route task.
        if (last == m_lastSettings.end() ? route != RouteRequest{} : last->second.route != route)
            dispatchRouteChange(appID, lane, route);
        // Recorded when asked for, not when done, so that a repeated apply() doesn't send the same
        // route again while the first is under way.
        m_lastSettings[appID] = Settings{gain, route};
        return true;
    }
    // The lane is for the process the caller saw; a later one reusing the id keeps its streams.
    const quint64 startTime =
        app.startTime != 0 ? app.startTime : (m.startTime ? m.startTime(*pid).value_or(0) : 0);
    const std::shared_ptr<MixerLane> lane = makeLane(*pid, startTime, Settings{gain, route});
    m_lanes[appID] = lane;
    m_lastSettings[appID] = Settings{gain, route};
    // A new lane supersedes the error kept from one removed earlier.
    m_removedLaneStatuses.remove(appID);
    // The lane is already in the map, so a size of 1 means it is the first.
    if (m_lanes.size() == 1)
        armWatchdog();
    dispatchStart(appID, lane, route);
    return true;
}

void PerAppMixer::dispatchStart(const QString &appID, const std::shared_ptr<MixerLane> &lane,
                                const RouteRequest &route)
{
    // A count and not a flag: stopping and applying again before the first start reports leaves
    // two in flight. The first result brings 2 down to 1, and syncLanes() keeps skipping the
    // application until the second arrives.
    ++m_startsInFlight[appID];
    m.executor.run(
        [lane, multiOutput = m_multiOutput, server = m.server, appID, route] {
            lane->setInitialRoute(resolveRoute(*multiOutput, *server, appID, route));
            return lane->start();
        },
        weakly([this, appID, lane](bool started) {
            if (--m_startsInFlight[appID] <= 0)
                m_startsInFlight.erase(appID);
            if (!started)
                stopAndRemoveLane(appID, lane);
        }));
}

void PerAppMixer::dispatchGain(const std::shared_ptr<MixerLane> &lane)
{
    // The task carries no gain of its own: apply() has already given it to the lane. It is queued
    // only if the lane grants the reservation.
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
                                      const RouteRequest &route)
{
    // Numbers the requests so that only the latest one's result counts. With 4 and 5 under way, a
    // failure of 4 doesn't stop the lane that 5 is still to route. A missing entry, as forget()
    // leaves behind, drops the result too.
    const quint64 epoch = ++m_routeEpoch[appID];
    lane->reserveRouteChange();
    m.executor.run(
        [lane, multiOutput = m_multiOutput, server = m.server, appID, route] {
            return lane->performQueuedRouteChange(resolveRoute(*multiOutput, *server, appID, route));
        },
        weakly([this, appID, lane, route, epoch](bool ok) {
            const auto it = m_routeEpoch.find(appID);
            if (it == m_routeEpoch.end() || it->second != epoch)
                return;
            const QString text = routeText(route.primary, route.secondary);
            if (ok) {
                laneLog().notice(QStringLiteral("re-routed %1 to %2").arg(appID, text));
                if (lane->missedTheDefault())
                    // It stayed where the default was: the next reading that
                    // can be read routes it again.
                    m_defaultUnsettled = true;
                // apply() may have changed the gain while the route task ran, so the gain comes
                // from the newest settings and only the route from this request.
                const auto last = m_lastSettings.find(appID);
                m_lastSettings[appID] = Settings{last != m_lastSettings.end() ? last->second.gain : 1.0f, route};
            } else {
                laneLog().notice(
                    QStringLiteral("re-route of %1 to %2 failed — stopping the lane so the app is unmuted").arg(appID, text));
                stopAndRemoveLane(appID, lane);
            }
        }));
}

void PerAppMixer::dispatchStop(const std::shared_ptr<MixerLane> &lane)
{
    // Both closures hold the lane, which by now has left m_lanes and would otherwise be destroyed
    // before it could put its streams back.
    m.executor.run([lane] { return lane->stop(); }, weakly([this, lane](bool done) {
                       // A refused put-back is tried again by the watchdog.
                       if (!done) {
                           m_retiring.push_back(lane);
                           armWatchdog();
                       } else if (m.ledger->owes()) {
                           // The lane itself is done, so a plain tick is enough to try the ledger
                           // again; the default output needs no watching for that.
                           scheduleTick();
                       }
                   }));
}

void PerAppMixer::forget(const QString &appID)
{
    // appID is used again after this erase, so callers must not pass a reference to the key stored
    // in the map.
    m_lanes.erase(appID);
    m_lastSettings.erase(appID);
    m_routeEpoch.erase(appID);
    // Callers dispatch the lane's stop after forget(), so the release of the second-output device
    // is queued ahead of it.
    m.executor.run(
        [multiOutput = m_multiOutput, appID] {
            multiOutput->release(appID);
            return true;
        },
        nullptr);
    // Lanes still waiting to release their streams and debts in the ledger need further ticks even
    // when no lane is left.
    if (m_lanes.empty() && m_retiring.empty() && !m.ledger->owes())
        disarmWatchdog();
}

void PerAppMixer::stop(const QString &appID)
{
    const auto it = m_lanes.find(appID);
    if (it == m_lanes.end())
        return;
    // Copied, because forget() erases the entry that holds it.
    const std::shared_ptr<MixerLane> lane = it->second;
    forget(appID);
    dispatchStop(lane);
}

void PerAppMixer::stopAndRemoveLane(const QString &appID, const std::shared_ptr<MixerLane> &lane)
{
    const auto it = m_lanes.find(appID);
    // A late failure may concern a lane that has been replaced under the same id; comparing the
    // pointers keeps the newer lane running.
    if (it == m_lanes.end() || it->second != lane)
        return;
    // Only a status with an error is kept, so that laneStatuses() can still tell what happened
    // after the lane has left the map.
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
    // With the numbers gone, route changes still under way find no entry and their results are
    // ignored.
    m_routeEpoch.clear();
    m_defaultReads.cancel();
    if (m_retiring.empty())
        disarmWatchdog();
    m.executor.run(
        [multiOutput = m_multiOutput] {
            multiOutput->releaseAll();
            return true;
        },
        nullptr);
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
    // Starts with the errors of removed lanes and lets live lanes overwrite them, so an id in both
    // shows its live status.
    QHash<QString, MixerLaneStatus> out = m_removedLaneStatuses;
    for (const auto &[id, lane] : m_lanes)
        out[id] = lane->laneStatus();
    return out;
}

void PerAppMixer::scheduleTick()
{
    // A pending tick is kept and not pushed back, so frequent calls can't delay it for ever.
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
            // The state before settling is noted so that the log speaks only when a debt was
            // actually cleared.
            const bool owed = ledger->owes();
            const int putBack = ledger->settle(*server, startTime);
            if (owed && !ledger->owes())
                laneLog().notice(QStringLiteral("put back what the lanes held while the sound server was out of reach "
                                                "(%1 stream(s))")
                                     .arg(putBack));
            return !ledger->owes();
        },
        weakly([this](bool settled) {
            // The next tick comes back here through watchdogTick() as long as something is owed.
            if (!settled)
                scheduleTick();
        }));
}

void PerAppMixer::armWatchdog()
{
    // A tick scheduled only for the ledger leaves the default output unread.
    if (m_watchdog.isScheduled() && m_serverEvents.isActive())
        return;
    // What the default output is when lanes start to follow it; after a read
    // that fails none is known, and the first read that finds one routes the
    // lanes onto it once more.
    m_defaultReads.run<ServerReading<QString>>([server = m.server] { return readDefaultOutput(*server); },
                                               [this](const ServerReading<QString> &reading) {
                                                   if (reading.known)
                                                       m_lastKnownDefaultOutput = reading.value;
                                               });
    scheduleTick();
    if (!m_serverEvents.isActive()) {
        // Server news come on its thread; each kind becomes one task on the main queue.
        m_serverEvents = m.server->observe([this, alive = std::weak_ptr<bool>(m_alive), pending = m_eventPending,
                                            queue = &m.mainQueue](platform::SoundServerEvent event) {
            // Sink and source news are passed over. For the rest, exchange() returns the old
            // value: the first event posts a task, and further ones are absorbed until it runs, so
            // five in a row cause one check.
            if (event == platform::SoundServerEvent::Sinks || event == platform::SoundServerEvent::Sources
                || pending->exchange(true))
                return;
            queue->post([this, alive, pending] {
                // Cleared before the check starts, so an event that arrives during the read posts
                // another check and isn't lost.
                pending->store(false);
                auto a = alive.lock();
                if (!a || !*a || m_lanes.empty())
                    return;
                checkDefaultOutput();
            });
        });
    }
}

void PerAppMixer::disarmWatchdog()
{
    m_watchdog.reset();
    m_serverEvents.reset();
    m_defaultReads.cancel();
    // The default may move unseen while nobody listens, so the old value is forgotten and
    // armWatchdog() reads it anew.
    m_lastKnownDefaultOutput.reset();
    m_defaultUnsettled = false;
}

void PerAppMixer::checkDefaultOutput()
{
    m_defaultReads.run<ServerReading<QString>>([server = m.server] { return readDefaultOutput(*server); },
                                               [this](const ServerReading<QString> &reading) {
                                                   // The lanes may all have gone while the read was
                                                   // under way.
                                                   if (m_lanes.empty())
                                                       return;
                                                   // Route changes are queued first, then the syncs.
                                                   handleDefaultOutputChange(reading);
                                                   syncLanes();
                                               });
}

void PerAppMixer::watchdogTick()
{
    // This tick has fired. The handle is cleared first because scheduleTick() returns at once
    // while one counts as scheduled, and the chain would end here.
    m_watchdog = platform::ScheduledTask();
    if (!m_lanes.empty())
        checkDefaultOutput();
    if (m.ledger->owes())
        settleLedger();
    // The list is moved out so that lanes refused again can go into a fresh m_retiring while this
    // one is walked.
    auto retiring = std::move(m_retiring);
    m_retiring.clear();
    for (const auto &lane : retiring) {
        m.executor.run([lane] { return lane->retryRelease(); }, weakly([this, lane](bool done) {
                           if (!done)
                               m_retiring.push_back(lane);
                       }));
    }
    // The retries just sent have no result yet, so another tick is scheduled for any lane that
    // comes back to m_retiring.
    if (!m_lanes.empty() || !retiring.empty() || m.ledger->owes())
        scheduleTick();
}

void PerAppMixer::syncLanes()
{
    for (const auto &[id, laneRef] : m_lanes) {
        const QString appID = id;
        const std::shared_ptr<MixerLane> lane = laneRef;
        // A lane whose start hasn't reported yet is left to a later check.
        if (m_startsInFlight.count(appID))
            continue;
        m.executor.run([lane] { return lane->sync(); }, weakly([this, appID, lane](bool movedByServer) {
                           const auto it = m_lanes.find(appID);
                           // The lane may have been removed or replaced while the sync ran, so
                           // only the one still in the map is routed again.
                           if (!movedByServer || it == m_lanes.end() || it->second != lane || autoRecoverySuppressed)
                               return;
                           laneLog().notice(QStringLiteral("engine for %1 reported a configuration change (it has "
                                                           "already stopped itself) — rebuilding")
                                                .arg(appID));
                           // Looked up now and not when the sync was sent, so a route chosen in
                           // the meantime is the one restored.
                           const auto last = m_lastSettings.find(appID);
                           dispatchRouteChange(appID, lane,
                                               last != m_lastSettings.end() ? last->second.route : RouteRequest{});
                       }));
    }
}

void PerAppMixer::handleDefaultOutputChange(const ServerReading<QString> &reading)
{
    if (autoRecoverySuppressed)
        return;
    if (!reading.known) {
        // A read that failed or ran out of time says nothing about the
        // default output: re-routing on it would fail every lane.
        laneLog().debug(QStringLiteral("default output could not be read — lanes left as they are"));
        return;
    }
    // With "3" known, reading "3" again does nothing, while "5" or a known "none" routes the
    // lanes; an unsettled lane forces a new round even on "3".
    if (!m_defaultUnsettled && !MixerPolicy::defaultOutputDidChange(m_lastKnownDefaultOutput, reading)) {
        laneLog().debug(QStringLiteral("default output notification resolved to the same device — ignored"));
        return;
    }
    const std::optional<QString> &token = reading.value;
    laneLog().notice(QStringLiteral("system output moved %1 → %2")
                         .arg(m_lastKnownDefaultOutput.value_or(QStringLiteral("none")),
                              token.value_or(QStringLiteral("none"))));
    m_lastKnownDefaultOutput = token;
    // Cleared before the route changes are sent, because their results may set it again.
    m_defaultUnsettled = false;
    for (const auto &[id, laneRef] : m_lanes) {
        const QString appID = id;
        const std::shared_ptr<MixerLane> lane = laneRef;
        const auto last = m_lastSettings.find(appID);
        const RouteRequest route = last != m_lastSettings.end() ? last->second.route : RouteRequest{};
        // A lane on an output of its own stays there, unless it fell back to
        // the default; every other lane plays on the default (or on it and a
        // second output) and is routed again, its route resolved afresh.
        if (route.primary && !lane->isFollowingSystemFallback())
            continue;
        // The new token isn't handed over. The task resolves the request itself and reads the
        // default again if a second output needs it.
        dispatchRouteChange(appID, lane, route);
    }
}

} // namespace ferrick::audio
