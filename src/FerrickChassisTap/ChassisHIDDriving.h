#pragma once

#include "FerrickChassisTap/ChassisSamples.h"

#include <cstdint>
#include <functional>

namespace ferrick::chassistap {

/// Access to the accelerometer device and its driver. Main thread; readings
/// reach the callback on the main thread.
class ChassisHIDDriving
{
public:
    using OnSample = std::function<void(const ChassisAccelSample &)>;

    virtual ~ChassisHIDDriving() = default;
    ChassisHIDDriving(const ChassisHIDDriving &) = delete;
    ChassisHIDDriving &operator=(const ChassisHIDDriving &) = delete;

    /// Closes what was open, then opens the device with readings going to
    /// `onSample`. False when there is no device (nothing is called then).
    virtual bool open(OnSample onSample) = 0;
    /// Stops the readings; none reaches the callback afterwards. Safe when closed.
    virtual void close() = 0;
    /// Asks the device to report every `reportIntervalMicroseconds` (as near as it can).
    virtual void wake(std::int32_t reportIntervalMicroseconds) = 0;
    /// Lets the device go back to how it reported before.
    virtual void park() = 0;

protected:
    ChassisHIDDriving() = default;
};

} // namespace ferrick::chassistap
