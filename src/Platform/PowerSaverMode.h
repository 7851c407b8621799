#pragma once

namespace ferrick::platform {

/// Whether the machine is asked to save power, and whether it holds back
/// because it runs hot.
class PowerSaverMode
{
public:
    PowerSaverMode() = default;
    PowerSaverMode(const PowerSaverMode &) = delete;
    PowerSaverMode &operator=(const PowerSaverMode &) = delete;
    virtual ~PowerSaverMode() = default;

    /// The last known answer; never waits. False when nothing is known.
    /// Any thread.
    virtual bool isActive() const = 0;
    /// The last known answer to "does the machine limit its performance
    /// because of its temperature"; never waits. False when nothing is known.
    /// Any thread.
    virtual bool isThermallyLimited() const = 0;
};

} // namespace ferrick::platform
