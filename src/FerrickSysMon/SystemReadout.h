#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickSysMon/SystemStats.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <memory>
#include <optional>

namespace ferrick::platform {
class Clock;
class DefaultsStore;
} // namespace ferrick::platform

namespace ferrick::sysmon {

class BatteryHealthReading;

/// The hub panel's machine line and battery line, refreshed every 2 s while
/// started. The last machine line is kept in the defaults, so a readout
/// started within 15 minutes shows it at once instead of after two samples.
/// `changed` fires after a text really changed. Main thread only.
class SystemReadout
{
public:
    static inline const QString cachedLineKey = QStringLiteral("ferrick.systemreadout.cachedLine");
    static inline const QString cachedSpokenLineKey = QStringLiteral("ferrick.systemreadout.cachedSpokenLine");
    static inline const QString cachedTimestampKey = QStringLiteral("ferrick.systemreadout.cachedTimestamp");
    static constexpr double cadenceSeconds = 2.0;
    static constexpr double cacheSeconds = 900;

    SystemReadout(SystemStatsReading &reader, BatteryHealthReading &batteryReader, platform::DefaultsStore &defaults,
                  platform::MainQueue &mainQueue, const platform::Clock &wallClock);
    ~SystemReadout();
    SystemReadout(const SystemReadout &) = delete;
    SystemReadout &operator=(const SystemReadout &) = delete;

    /// Restores a fresh cached line, samples once and refreshes every 2 s; nothing while running.
    void start();
    /// Ends the refresh; the texts stay.
    void stop();
    bool isRunning() const { return m_sampler != nullptr; }

    const std::optional<QString> &line() const { return m_line; }
    const std::optional<QString> &spokenLine() const { return m_spokenLine; }
    const std::optional<QString> &batteryLine() const { return m_batteryLine; }
    const std::optional<QString> &batterySpokenLine() const { return m_batterySpokenLine; }

    core::Signal<> changed;

private:
    void refresh();
    void schedule();
    void set(std::optional<QString> &field, std::optional<QString> value, bool &dirty);

    SystemStatsReading &m_reader;
    BatteryHealthReading &m_batteryReader;
    platform::DefaultsStore &m_defaults;
    platform::MainQueue &m_mainQueue;
    const platform::Clock &m_wallClock;
    std::unique_ptr<SystemMonitorSampler> m_sampler;
    platform::ScheduledTask m_timer;
    std::optional<QString> m_line;
    std::optional<QString> m_spokenLine;
    std::optional<QString> m_batteryLine;
    std::optional<QString> m_batterySpokenLine;
    std::shared_ptr<SystemReadout *> m_alive;
};

} // namespace ferrick::sysmon
