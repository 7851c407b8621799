/*
 * Joins the settings switch, the sensor and the tap detector. Each reading goes through the
 * gravity filter into the detector, and events that the policy accepts leave through onAction.
 * m_started guards start() and stop(), so repeated calls do nothing. Callbacks reach the
 * controller through a weak pointer to m_alive, since the settings object keeps its callback after
 * the controller is gone.
 */
#include "FerrickChassisTap/ChassisTapController.h"

#include "FerrickChassisTap/ChassisSensorReading.h"
#include "FerrickChassisTap/ChassisTapSettings.h"

namespace ferrick::chassistap {

ChassisTapController::ChassisTapController(ChassisTapSettings &settings, ChassisSensorReading &sensor,
                                           ChassisTapDetector::Config detectorConfig, Now now)
    : m_settings(settings)
    , m_sensor(sensor)
    , m_detectorConfig(detectorConfig)
    , m_now(std::move(now))
    , m_detector(detectorConfig)
    , m_alive(std::make_shared<ChassisTapController *>(this))
{
}

ChassisTapController::~ChassisTapController()
{
    // The callbacks handed out hold the controller weakly and do nothing from now on.
    m_alive.reset();
    stop();
}

void ChassisTapController::start()
{
    if (!m_settings.isEnabled() || m_started)
        return;
    m_started = true;
    isSupported.set(true);
    // A time left from the previous run would make checkForSilence() count the stopped period as
    // silence.
    m_lastReportAt.reset();
    m_startedAt = m_now();
    // A group half formed before a stop is forgotten.
    m_gravityFilter = ChassisGravityFilter{};
    m_detector = ChassisTapDetector(m_detectorConfig);
    m_sensor.startObserving([alive = std::weak_ptr<ChassisTapController *>(m_alive)](const ChassisAccelSample &sample) {
        if (const auto self = alive.lock())
            (*self)->handle(sample);
    });
}

void ChassisTapController::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_sensor.stopObserving();
}

void ChassisTapController::observeSettingsChanges()
{
    // Installing the callback does not look at the present switch position; a switch that is
    // already on needs its own start() call.
    m_settings.onChanged = [alive = std::weak_ptr<ChassisTapController *>(m_alive)] {
        const auto self = alive.lock();
        if (!self)
            return;
        ChassisTapController &controller = **self;
        if (controller.m_settings.isEnabled())
            controller.start();
        else
            controller.stop();
    };
}

void ChassisTapController::handle(const ChassisAccelSample &sample)
{
    m_lastReportAt = sample.t;
    isSupported.set(true);
    const ChassisGravityFilter::Linearized motion = m_gravityFilter.update(sample.x, sample.y, sample.z);
    const ChassisMotionSample linear{motion.x, motion.y, motion.z, motion.magnitude, motion.rawMagnitude, sample.t};
    // The loop runs over a returned vector, so an onAction that restarts the controller, and so
    // replaces m_detector, does not disturb it.
    for (const ChassisTapEvent &event : m_detector.ingest(linear)) {
        if (const std::optional<ChassisTapAction> action = ChassisTapActionPolicy::action(event); action && onAction)
            onAction(*action);
    }
}

void ChassisTapController::checkForSilence(double now, double timeout)
{
    if (!m_started)
        return;
    // Until the first reading the start time stands in. Started at 10 with a timeout of 2, a
    // silent sensor is still accepted at 12 and given up just after. Both times must come from the
    // clock that stamps the samples.
    const double reference = m_lastReportAt.value_or(m_startedAt);
    if (now - reference > timeout) {
        isSupported.set(false);
        stop();
    }
}

} // namespace ferrick::chassistap
