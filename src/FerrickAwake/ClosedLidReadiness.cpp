/*
 * Judges a shut lid by looking up the action for the present power and display state. If that
 * action would not keep the computer awake, the same lookup is repeated with power or a display
 * supposed connected, to find what would help.
 */
#include "FerrickAwake/ClosedLidReadiness.h"

namespace ferrick::awake::ClosedLidReadiness {

using platform::LidSwitchAction;

namespace {
bool keepsAwake(LidSwitchAction action)
{
    return action == LidSwitchAction::Ignore || action == LidSwitchAction::Lock;
}
} // namespace

LidSwitchAction actionFor(const platform::LidEnvironment &environment, bool onACPower, bool docked)
{
    // Docked wins over power, so with a display connected, plugging in power changes nothing and
    // is never listed as missing.
    if (docked)
        return environment.dockedAction;
    return onACPower ? environment.onExternalPowerAction : environment.onBatteryAction;
}

ClosedLidOutcome evaluate(const platform::LidEnvironment &environment)
{
    if (!environment.hasLid)
        return ClosedLidOutcome::notApplicable();
    const bool power = environment.onACPower;
    const bool docked = environment.externalDisplayCount > 0;
    if (keepsAwake(actionFor(environment, power, docked)))
        return ClosedLidOutcome::staysAwake();
    std::vector<ClosedLidMissing> missing;
    if (!power && keepsAwake(actionFor(environment, true, docked)))
        missing.push_back(ClosedLidMissing::Power);
    // Both entries can be listed when either alone is enough, as on battery without a display when
    // only the battery action sleeps.
    if (!docked && keepsAwake(actionFor(environment, power, true)))
        missing.push_back(ClosedLidMissing::ExternalDisplay);
    if (missing.empty() && !power && !docked && keepsAwake(actionFor(environment, true, true)))
        missing = {ClosedLidMissing::Power, ClosedLidMissing::ExternalDisplay};
    return ClosedLidOutcome::maySleep(std::move(missing));
}

} // namespace ferrick::awake::ClosedLidReadiness
