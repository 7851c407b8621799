#pragma once

#include "FerrickChassisTap/ChassisGravityFilter.h"
#include "FerrickChassisTap/ChassisTapAction.h"
#include "FerrickChassisTap/ChassisTapDetector.h"

#include "FerrickCore/Observable.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::chassistap {

class ChassisSensorReading;
class ChassisTapSettings;

/// Runs the chassis tap feature: follows the switch, starts and stops the
/// sensor, passes every reading through the gravity filter and the detector,
/// and hands the action of each decided group to `onAction`. When no reading
/// came for longer than the silence timeout since the last one (or since the
/// start), the machine is taken to have no usable accelerometer: `isSupported`
/// turns false and the sensor is stopped until the next start. Main thread.
class ChassisTapController
{
public:
    /// Seconds on the clock the sensor stamps with (the monotonic clock).
    using Now = std::function<double()>;

    ChassisTapController(ChassisTapSettings &settings, ChassisSensorReading &sensor,
                         ChassisTapDetector::Config detectorConfig, Now now);
    ~ChassisTapController();
    ChassisTapController(const ChassisTapController &) = delete;
    ChassisTapController &operator=(const ChassisTapController &) = delete;

    /// False once the sensor fell silent; true again at the next start or reading.
    core::Observable<bool> isSupported{true};
    /// Receives each action, on the main thread.
    std::function<void(ChassisTapAction)> onAction;

    /// Starts observing when the switch is on and not already running, with a
    /// fresh filter and detector.
    void start();
    /// Stops observing; `isSupported` is left as it is.
    void stop();
    /// Starts or stops whenever the switch is set (replaces the settings' onChanged).
    void observeSettingsChanges();
    /// Marks the feature unsupported and stops when more than `timeout`
    /// seconds passed at `now` since the last reading or the start. Nothing
    /// while stopped.
    void checkForSilence(double now, double timeout);

    bool isStarted() const { return m_started; }

private:
    void handle(const ChassisAccelSample &sample);

    ChassisTapSettings &m_settings;
    ChassisSensorReading &m_sensor;
    ChassisTapDetector::Config m_detectorConfig;
    Now m_now;
    ChassisGravityFilter m_gravityFilter;
    ChassisTapDetector m_detector;
    std::optional<double> m_lastReportAt;
    double m_startedAt = 0;
    bool m_started = false;
    std::shared_ptr<ChassisTapController *> m_alive;
};

} // namespace ferrick::chassistap
