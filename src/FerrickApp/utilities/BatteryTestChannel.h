#pragma once

#include "Platform/MainQueue.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class Clock;
class DefaultsStore;
class DistributedNotificationCenter;
class TestControlChannel;
} // namespace ferrick::platform
namespace ferrick::sysmon {
class BatteryHealthReading;
class SwitchableBatteryReader;
class SystemStatsReading;
namespace BatteryTestControl {
struct Command;
}
} // namespace ferrick::sysmon

namespace ferrick::app {

/// End-to-end control of the hub's battery row, in test builds only (the build
/// gate plus "FKTestBatteryControl"). "suppressRead" switches the channel's own
/// battery reader off or on (lifted again after 300 s); "probe" builds a
/// readout over that reader, reads its lines and renders the battery row off
/// screen at the panel's width and 2400 wide to tell whether it is drawn and
/// whether the panel cuts it. Every answer replaces
/// "<temp>/ferrick-test-battery.json". The hub's own readout is never affected.
/// Main thread only.
class BatteryTestChannel final
{
public:
    static constexpr double failsafeSeconds = 300;
    static constexpr int wideWidth = 2400;

    struct Sources {
        sysmon::SystemStatsReading *stats = nullptr;
        /// A reader of the channel's own; suppression wraps it.
        std::unique_ptr<sysmon::BatteryHealthReading> battery;
        platform::DefaultsStore *defaults = nullptr;
        platform::MainQueue *mainQueue = nullptr;
        const platform::Clock *wallClock = nullptr;
        /// The hub panel's content width now; none while no panel shows.
        std::function<std::optional<double>()> panelContentWidth;
        /// Whether the machine has a battery the power daemon reports.
        std::function<bool()> hasBattery;
    };

    /// Null unless allowed and armed; else listening, with the "armed" snapshot written.
    static std::unique_ptr<BatteryTestChannel> make(Sources sources, bool channelsAllowed,
                                                    const platform::DefaultsStore &armingDefaults,
                                                    platform::DistributedNotificationCenter &center,
                                                    const QString &snapshotPath = {});
    ~BatteryTestChannel();

    /// Stops listening, cancels the failsafe and lets the reader read again.
    void stop();
    bool suppressed() const;

    /// The rightmost dark column of the battery row with `line` rendered
    /// `width` × 20 on white in the light scheme; -1 when nothing is dark;
    /// none when it could not be rendered.
    static std::optional<int> measureRow(const QString &line, const QString &spoken, int width);

private:
    explicit BatteryTestChannel(Sources sources);
    void handle(const sysmon::BatteryTestControl::Command &command);
    void probe();
    void writePlain(const QString &command);
    void write(QJsonObject snapshot);
    double panelWidth() const;

    Sources m_sources;
    std::shared_ptr<sysmon::SwitchableBatteryReader> m_reader;
    std::unique_ptr<platform::TestControlChannel> m_channel;
    platform::ScheduledTask m_failsafe;
};

} // namespace ferrick::app
