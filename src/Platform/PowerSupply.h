#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace ferrick::platform {

/// The power daemon's view of the machine, as last reported.
struct PowerSupplyState {
    /// The daemon answered at least once.
    bool known = false;
    bool onBattery = false;
    bool lidIsPresent = false;
    /// The first battery's properties by their daemon names ("Percentage",
    /// "IsPresent", "State", "Energy", "EnergyFull", "EnergyFullDesign",
    /// "Voltage", "ChargeCycles", "Temperature", "Capacity", "NativePath", …);
    /// none without a battery.
    std::optional<QVariantMap> battery;
    /// Some line-power supply reports being online.
    std::optional<bool> linePowerOnline;
};

/// Follows the power daemon (battery, line power, lid presence). state() never
/// touches the bus: it gives what the daemon last reported. Main thread only.
class PowerSupply
{
public:
    PowerSupply() = default;
    PowerSupply(const PowerSupply &) = delete;
    PowerSupply &operator=(const PowerSupply &) = delete;
    virtual ~PowerSupply() = default;

    virtual PowerSupplyState state() const = 0;
    /// Fires after the state changed.
    core::Signal<> changed;
};

} // namespace ferrick::platform
