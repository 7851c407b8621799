#pragma once

#include "FerrickAwake/ClosedLidReadiness.h"
#include "Platform/PowerAssertions.h"
#include "Platform/PowerSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ferrick::awake {

class AgentActivityReading;
class KeepAwakeSettings;

/// What the person asked for.
struct KeepAwakeRequest {
    enum class Kind { Duration, Indefinitely, WhileAgentsWork };
    Kind kind = Kind::Indefinitely;
    /// For Duration: seconds from the start.
    double seconds = 0;
    bool operator==(const KeepAwakeRequest &) const = default;

    static KeepAwakeRequest duration(double seconds) { return {Kind::Duration, seconds}; }
    static KeepAwakeRequest indefinitely() { return {Kind::Indefinitely, 0}; }
    static KeepAwakeRequest whileAgentsWork() { return {Kind::WhileAgentsWork, 0}; }
};

/// What runs now.
struct KeepAwakeSession {
    enum class Kind { Off, Until, Indefinitely, WhileAgentsWork };
    Kind kind = Kind::Off;
    /// For Until: the end, seconds since 1970.
    double until = 0;
    bool operator==(const KeepAwakeSession &) const = default;
    bool isOff() const { return kind == Kind::Off; }
};

/// Why the last session ended, or why a start was turned down.
struct KeepAwakeStopReason {
    enum class Kind { BatteryLow, UserTurnedOff, TimerEnded, SystemRefused };
    Kind kind = Kind::UserTurnedOff;
    /// For BatteryLow: the percentage that triggered the cut-off.
    int percent = 0;
    bool operator==(const KeepAwakeStopReason &) const = default;
};

/// The keep-awake state machine: turns a request into a session, holds the
/// power assertions while the session needs them and ends it on its timer, at
/// the low-battery cut-off or when the system refuses. It has no timer: its
/// owner calls tick() every 5 s while the session is not off. onChange runs
/// once after an operation whose visible state changed. Main thread only.
class KeepAwakeController
{
public:
    using Clock = std::function<double()>;

    KeepAwakeController(platform::PowerAssertionProviding &assertions, KeepAwakeSettings &settings,
                        platform::BatteryReading &battery, AgentActivityReading &agents,
                        platform::LidEnvironmentReading &lid, Clock now);
    ~KeepAwakeController();
    KeepAwakeController(const KeepAwakeController &) = delete;
    KeepAwakeController &operator=(const KeepAwakeController &) = delete;

    static inline const QString systemReason = QStringLiteral("Ondrel keeps this computer awake");
    static inline const QString displayReason = QStringLiteral("Ondrel keeps the screen on");

    void start(const KeepAwakeRequest &request);
    void stop();
    void tick();
    /// Releases everything; the last stop reason stays.
    void shutdown();
    /// Makes a change of the settings reach a holding session.
    void observeSettingsChanges();
    void refreshEnvironment();
    /// Seconds to the end of an Until session (0 once passed); none otherwise.
    std::optional<double> secondsRemaining() const;

    const KeepAwakeSession &session() const { return m_session; }
    const std::optional<KeepAwakeRequest> &request() const { return m_request; }
    const std::optional<KeepAwakeStopReason> &lastStop() const { return m_lastStop; }
    bool isHolding() const { return m_isHolding; }
    const ClosedLidOutcome &closedLid() const { return m_closedLid; }

    std::function<void()> onChange;

private:
    struct VisibleState {
        KeepAwakeSession session;
        std::optional<KeepAwakeRequest> request;
        bool isHolding;
        std::optional<KeepAwakeStopReason> lastStop;
        ClosedLidOutcome closedLid;
        bool operator==(const VisibleState &) const = default;
    };
    VisibleState snapshot() const;
    void notifyIfChanged(const VisibleState &before);
    std::optional<int> batteryCutoffPercent();
    void releaseAll();
    bool synchronizeDisplay();
    void acquireOrHandleRefusal();
    void handleRefusal();
    void settingsChanged();
    /// The system turned down assertion `id` after it was made.
    void refusedLater(std::uint32_t id);
    void endSession(KeepAwakeStopReason reason);

    platform::PowerAssertionProviding &m_assertions;
    KeepAwakeSettings &m_settings;
    platform::BatteryReading &m_battery;
    AgentActivityReading &m_agents;
    platform::LidEnvironmentReading &m_lid;
    Clock m_now;
    std::map<platform::AwakeAssertionKind, std::uint32_t> m_held;
    /// A screen assertion made because the setting changed mid-session: its
    /// refusal keeps the session, as a refusal at once does.
    std::optional<std::uint32_t> m_displayFromSettings;
    KeepAwakeSession m_session;
    std::optional<KeepAwakeRequest> m_request;
    std::optional<KeepAwakeStopReason> m_lastStop;
    bool m_isHolding = false;
    ClosedLidOutcome m_closedLid;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ferrick::awake
