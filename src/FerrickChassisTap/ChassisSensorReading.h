#pragma once

#include "FerrickChassisTap/ChassisSamples.h"

#include <functional>

namespace ferrick::chassistap {

/// A source of accelerometer readings, as the chassis tap controller sees it.
/// Readings arrive on the main thread. A machine without an accelerometer
/// simply never delivers one.
class ChassisSensorReading
{
public:
    using OnSample = std::function<void(const ChassisAccelSample &)>;

    virtual ~ChassisSensorReading() = default;
    ChassisSensorReading(const ChassisSensorReading &) = delete;
    ChassisSensorReading &operator=(const ChassisSensorReading &) = delete;

    /// Stops any earlier observation, then delivers readings to `onSample`.
    virtual void startObserving(OnSample onSample) = 0;
    /// No reading reaches the callback afterwards. Safe when not observing.
    virtual void stopObserving() = 0;

protected:
    ChassisSensorReading() = default;
};

} // namespace ferrick::chassistap
