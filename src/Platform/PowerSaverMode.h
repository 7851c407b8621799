#pragma once

namespace ferrick::platform {

/// Whether the machine is asked to save power.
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
};

} // namespace ferrick::platform
