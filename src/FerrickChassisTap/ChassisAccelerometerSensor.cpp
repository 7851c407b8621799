/*
 * Opens the driver for an observer and keeps its fast reporting alive with a one-shot timer that
 * arms itself again after each request. The start, the stop and the timer share m_isOpen, which is
 * set after a successful open and cleared after the close.
 */
#include "FerrickChassisTap/ChassisAccelerometerSensor.h"

#include "FerrickChassisTap/ChassisHIDDriving.h"

namespace ferrick::chassistap {

ChassisAccelerometerSensor::ChassisAccelerometerSensor(std::unique_ptr<ChassisHIDDriving> driving,
                                                       platform::MainQueue &mainQueue)
    : m_driving(std::move(driving))
    , m_mainQueue(mainQueue)
{
}

ChassisAccelerometerSensor::~ChassisAccelerometerSensor()
{
    stopObserving();
}

void ChassisAccelerometerSensor::startObserving(OnSample onSample)
{
    stopObserving();
    if (!m_driving->open(std::move(onSample)))
        return;
    m_isOpen = true;
    m_driving->wake(reportIntervalMicroseconds);
    scheduleWake();
}

void ChassisAccelerometerSensor::scheduleWake()
{
    // The timer's task is cancelled with the handle, so it never outlives the sensor.
    m_wakeTimer = platform::schedule(m_mainQueue, wakePeriodSeconds, [this] {
        m_wakeTimer = {};
        if (!m_isOpen)
            return;
        m_driving->wake(reportIntervalMicroseconds);
        scheduleWake();
    });
}

void ChassisAccelerometerSensor::stopObserving()
{
    m_wakeTimer.reset();
    // A failed open leaves the flag false, so a device that never opened is neither parked nor
    // closed here.
    if (m_isOpen) {
        m_driving->park();
        m_driving->close();
        m_isOpen = false;
    }
}

} // namespace ferrick::chassistap
