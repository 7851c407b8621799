/*
 * Translates the power daemon's last reported state into battery and lid snapshots, with cautious
 * values wherever something is unknown. Both readers keep only a reference to the PowerSupply,
 * which must outlive them, and build a fresh snapshot on each read.
 */
#include "Platform/PowerSupplyReaders.h"

#include <algorithm>
#include <cmath>

namespace ferrick::platform {

PowerSupplyBatteryReader::PowerSupplyBatteryReader(const PowerSupply &supply)
    : m_supply(supply)
{
}

PowerSourceSnapshot PowerSupplyBatteryReader::read()
{
    const PowerSupplyState state = m_supply.state();
    PowerSourceSnapshot snapshot;
    snapshot.onBattery = state.known && state.onBattery;
    if (state.battery) {
        bool ok = false;
        const double percentage = state.battery->value(QStringLiteral("Percentage")).toDouble(&ok);
        // Text that is no number, NaN and infinity leave the percentage unset; 79.5 gives 80.
        if (ok && std::isfinite(percentage))
            snapshot.percent = std::clamp(int(std::round(percentage)), 0, 100);
    }
    return snapshot;
}

PowerSupplyLidReader::PowerSupplyLidReader(const PowerSupply &supply, std::function<LidSwitchActions()> actions,
                                           std::function<int()> externalDisplays)
    : m_supply(supply)
    , m_actions(std::move(actions))
    , m_externalDisplays(std::move(externalDisplays))
{
}

LidEnvironment PowerSupplyLidReader::read()
{
    const PowerSupplyState state = m_supply.state();
    LidEnvironment environment;
    environment.hasLid = state.known && state.lidIsPresent;
    // A line-power report decides even when it is false. Without one, power is inferred from a
    // known state that is not on battery.
    environment.onACPower = state.linePowerOnline ? *state.linePowerOnline : state.known && !state.onBattery;
    environment.externalDisplayCount = m_externalDisplays ? std::max(0, m_externalDisplays()) : 0;
    const LidSwitchActions actions = m_actions ? m_actions() : LidSwitchActions{};
    environment.onBatteryAction = actions.onBattery;
    environment.onExternalPowerAction = actions.onExternalPower;
    environment.dockedAction = actions.docked;
    return environment;
}

bool isBuiltInOutputName(const QString &name)
{
    // Matches by prefix, so "eDP-1" counts as built in.
    for (const char *prefix : {"eDP", "LVDS", "DSI"}) {
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

LidSwitchAction lidSwitchActionFromText(const QString &text)
{
    if (text == QLatin1String("ignore"))
        return LidSwitchAction::Ignore;
    if (text == QLatin1String("lock"))
        return LidSwitchAction::Lock;
    // Unrecognised text, including an empty one or "Ignore" with a capital, counts as sleep.
    return LidSwitchAction::Sleep;
}

} // namespace ferrick::platform
