#pragma once

#include "Platform/PowerSource.h"
#include "Platform/PowerSupply.h"

#include <functional>

namespace ferrick::platform {

/// Whether on battery and the first battery's charge, from the power daemon's
/// last report (never blocks). Percentages round half away from zero, 0…100.
class PowerSupplyBatteryReader final : public BatteryReading
{
public:
    explicit PowerSupplyBatteryReader(const PowerSupply &supply);
    PowerSourceSnapshot read() override;

private:
    const PowerSupply &m_supply;
};

/// The login manager's lid actions as last read: on battery, on external
/// power, docked.
struct LidSwitchActions {
    LidSwitchAction onBattery = LidSwitchAction::Sleep;
    LidSwitchAction onExternalPower = LidSwitchAction::Sleep;
    LidSwitchAction docked = LidSwitchAction::Ignore;
};

/// The lid environment: the lid and line power from the power daemon, the
/// external displays from `externalDisplays`, the lid actions from `actions`
/// (each asked on every read; neither may block).
class PowerSupplyLidReader final : public LidEnvironmentReading
{
public:
    PowerSupplyLidReader(const PowerSupply &supply, std::function<LidSwitchActions()> actions,
                         std::function<int()> externalDisplays);
    LidEnvironment read() override;

private:
    const PowerSupply &m_supply;
    std::function<LidSwitchActions()> m_actions;
    std::function<int()> m_externalDisplays;
};

/// Whether an output name is a built-in panel (eDP, LVDS, DSI).
bool isBuiltInOutputName(const QString &name);
/// The login manager's text for a lid action.
LidSwitchAction lidSwitchActionFromText(const QString &text);

} // namespace ferrick::platform
