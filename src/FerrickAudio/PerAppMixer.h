#pragma once

#include "FerrickAudio/LaneExecutor.h"
#include "FerrickAudio/LatestAnswers.h"
#include "FerrickAudio/MixerLane.h"
#include "FerrickAudio/MultiOutput.h"
#include "Platform/MainQueue.h"

#include <QHash>

#include <map>
#include <memory>

namespace ferrick::audio {

/// One lane's line in the test channel's snapshot.
struct LaneDiagnostics {
    QString appID;
    int streamCount = 0;
    std::optional<QString> sink;
};

/// The default output's route token as the server reports it now; unknown
/// when the server could not be read in time. Any thread (it blocks).
ServerReading<QString> readDefaultOutput(platform::SoundServer &server);

/// The per-application mixing engine: one lane per application that needs
/// one, a watchdog every 2 s while lanes exist (default output poll, new
/// streams, a stream the server moved off its output, refused put-backs) or
/// the ledger owes a put-back, and the second outputs. What lanes could not
/// put back while the server was out of reach is put back as soon as the
/// connection returns. Main thread; every call on the server (the default
/// output's reads, the second outputs, the lanes' work) runs on the lane
/// queue, and a default output that could not be read changes nothing.
class PerAppMixer final : public PerAppMixing
{
public:
    static constexpr double watchdogInterval = 2.0;

    struct Inputs {
        std::shared_ptr<platform::SoundServer> server;
        platform::MainQueue &mainQueue;
        LaneExecutor &executor;
        AggregateDeviceHALControlling &hal;
        std::shared_ptr<HeldStreamLedger> ledger;
        platform::ProcessStartTimeReader startTime;
    };
    explicit PerAppMixer(Inputs inputs);
    ~PerAppMixer() override;

    bool apply(const AppAudioProfile &profile, const AudioApp &app) override;
    void stop(const QString &appID) override;
    void stopAll() override;
    bool hasLane(const QString &appID) const override { return m_lanes.contains(appID); }
    QSet<QString> persistentlySilentAppIDs() const override { return {}; }

    QStringList activeAppIDs() const;
    QList<LaneDiagnostics> laneDiagnostics() const;
    /// Running lanes' statuses and those of lanes removed after a failure.
    QHash<QString, MixerLaneStatus> laneStatuses() const;
    bool autoRecoverySuppressed = false;
    /// Work still waiting for the lane queue or a refused put-back.
    bool hasRetiringLanes() const { return !m_retiring.empty(); }

    void watchdogTick();

private:
    /// The routes a profile asks for; the lane queue turns them into the one
    /// route the lane plays on (a second output makes a combine sink).
    struct RouteRequest {
        std::optional<QString> primary;
        std::optional<QString> secondary;
        friend bool operator==(const RouteRequest &, const RouteRequest &) = default;
    };
    struct Settings {
        float gain = 1;
        RouteRequest route;
    };

    std::shared_ptr<MixerLane> makeLane(qint64 pid, quint64 startTime, const Settings &settings);
    /// Runs on the lane queue: the route the lane plays on for `request`.
    static std::optional<QString> resolveRoute(MultiOutputRouteManager &multiOutput, platform::SoundServer &server,
                                               const QString &appID, const RouteRequest &request);
    void dispatchStart(const QString &appID, const std::shared_ptr<MixerLane> &lane, const RouteRequest &route);
    void dispatchRouteChange(const QString &appID, const std::shared_ptr<MixerLane> &lane, const RouteRequest &route);
    /// Reads the default output on the lane queue; the answer is handled on the main thread.
    void checkDefaultOutput();
    void dispatchGain(const std::shared_ptr<MixerLane> &lane);
    void dispatchStop(const std::shared_ptr<MixerLane> &lane);
    void stopAndRemoveLane(const QString &appID, const std::shared_ptr<MixerLane> &lane);
    void forget(const QString &appID);
    void armWatchdog();
    void scheduleTick();
    void disarmWatchdog();
    /// Puts back, on the lane queue, what the ledger owes.
    void settleLedger();
    void handleDefaultOutputChange(const ServerReading<QString> &reading);
    void syncLanes();
    template<typename F>
    std::function<void(bool)> weakly(F f);

    Inputs m;
    /// Lane queue only.
    std::shared_ptr<MultiOutputRouteManager> m_multiOutput;
    /// The default output's reads; cancelled when no lane is left to follow it.
    LatestAnswers m_defaultReads;
    std::map<QString, std::shared_ptr<MixerLane>> m_lanes;
    std::map<QString, quint64> m_startTimes;
    std::map<QString, Settings> m_lastSettings;
    std::map<QString, quint64> m_routeEpoch;
    std::map<QString, int> m_startsInFlight;
    QHash<QString, MixerLaneStatus> m_removedLaneStatuses;
    std::vector<std::shared_ptr<MixerLane>> m_retiring;
    /// The default output last read successfully (none: there was none, or none was read yet).
    std::optional<QString> m_lastKnownDefaultOutput;
    // A lane could not read the default when it was routed on a change, and
    // stayed where the default was: the next reading routes the lanes again.
    bool m_defaultUnsettled = false;
    platform::ScheduledTask m_watchdog;
    core::Subscription m_serverEvents;
    core::Subscription m_connections;
    bool m_syncPending = false;
    std::shared_ptr<std::atomic<bool>> m_eventPending = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ferrick::audio
