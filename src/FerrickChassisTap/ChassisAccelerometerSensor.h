#pragma once

#include "FerrickChassisTap/ChassisSensorReading.h"

#include "Platform/MainQueue.h"

#include <cstdint>
#include <memory>

namespace ferrick::chassistap {

class ChassisHIDDriving;

/// Observes the accelerometer through a `ChassisHIDDriving`: opens it, asks
/// for a reading every 1250 µs (800 a second) and repeats that request every
/// 0.5 s while observing; on stopping, parks the device before closing it.
/// When the device cannot be opened nothing runs and no reading ever comes.
/// Main thread only.
class ChassisAccelerometerSensor final : public ChassisSensorReading
{
public:
    static constexpr std::int32_t reportIntervalMicroseconds = 1250;
    static constexpr double wakePeriodSeconds = 0.5;

    ChassisAccelerometerSensor(std::unique_ptr<ChassisHIDDriving> driving, platform::MainQueue &mainQueue);
    ~ChassisAccelerometerSensor() override;

    void startObserving(OnSample onSample) override;
    void stopObserving() override;

    bool isOpen() const { return m_isOpen; }
    bool isWaking() const { return m_wakeTimer.isScheduled(); }

private:
    void scheduleWake();

    std::unique_ptr<ChassisHIDDriving> m_driving;
    platform::MainQueue &m_mainQueue;
    platform::ScheduledTask m_wakeTimer;
    bool m_isOpen = false;
};

} // namespace ferrick::chassistap
