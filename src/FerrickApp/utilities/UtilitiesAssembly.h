#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <functional>
#include <memory>

namespace ferrick::awake {
class AgentActivityMonitor;
}
namespace ferrick::platform {
class BatteryReading;
class LidEnvironmentReading;
class SystemClock;
} // namespace ferrick::platform
namespace ferrick::sysmon {
class BatteryHealthReading;
class SystemStatsReading;
} // namespace ferrick::sysmon

namespace ferrick::app {

class BatteryTestChannel;
class KeepAwakeAssembly;
struct UtilitiesPlatform;

/// The system utilities in the running application: keep-awake (the status
/// menu's submenu, the General page's rows, the 5 s ticker, every assertion
/// released at teardown) and the hub panel's machine line and battery row.
/// Absent where this run has no utilities platform. Its teardown step is
/// "keep awake".
class UtilitiesAssembly final : public FeatureAssembly
{
public:
    explicit UtilitiesAssembly(FeatureContext context);
    ~UtilitiesAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void statusMenuBuilt(StatusMenuBuilder &menu) override;
    void addActivity(update::UpdateActivity &activity) const override;

    /// Null without a utilities platform.
    KeepAwakeAssembly *keepAwake() const { return m_keepAwake.get(); }

private:
    void startBatteryTestChannel();

    std::unique_ptr<UtilitiesPlatform> m_platform;
    std::unique_ptr<platform::BatteryReading> m_battery;
    std::unique_ptr<platform::LidEnvironmentReading> m_lid;
    std::unique_ptr<awake::AgentActivityMonitor> m_agents;
    std::unique_ptr<KeepAwakeAssembly> m_keepAwake;
    std::unique_ptr<sysmon::SystemStatsReading> m_stats;
    std::unique_ptr<sysmon::BatteryHealthReading> m_batteryHealth;
    std::unique_ptr<platform::SystemClock> m_wallClock;
    std::function<std::unique_ptr<sysmon::BatteryHealthReading>()> m_makeBatteryHealth;
    std::unique_ptr<BatteryTestChannel> m_batteryTestChannel;
};

} // namespace ferrick::app
