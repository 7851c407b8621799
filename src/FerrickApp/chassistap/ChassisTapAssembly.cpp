#include "FerrickApp/chassistap/ChassisTapAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/chassistap/ChassisTapSettingsRow.h"
#include "FerrickChassisTap/ChassisAccelerometerSensor.h"
#include "FerrickChassisTap/ChassisTapController.h"
#include "FerrickChassisTap/ChassisTapSettings.h"
#include "FerrickChassisTap/IioChassisDriving.h"
#include "FerrickSettings/SettingsView.h"
#include "Platform/SwitchKeyTap.h"

namespace ferrick::app {

namespace {

/// The system's IIO devices; in builds that allow test channels, the tree
/// under $ONDREL_TEST_ACCELEROMETER_ROOT when that is set (a fake device).
chassistap::IioChassisDriving::Paths devicePaths(bool testChannelsAllowed)
{
    const QString root = qEnvironmentVariable("ONDREL_TEST_ACCELEROMETER_ROOT");
    if (testChannelsAllowed && !root.isEmpty())
        return chassistap::IioChassisDriving::Paths::under(root);
    return {};
}

} // namespace

ChassisTapAssembly::ChassisTapAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_settings(std::make_unique<chassistap::ChassisTapSettings>(context.services.hub.defaults))
    , m_driving(new chassistap::IioChassisDriving(context.services.hub.mainQueue,
                                                  devicePaths(context.services.testChannelsAllowed)))
    , m_sensor(std::make_unique<chassistap::ChassisAccelerometerSensor>(
          std::unique_ptr<chassistap::ChassisHIDDriving>(m_driving), context.services.hub.mainQueue))
    , m_controller(std::make_unique<chassistap::ChassisTapController>(
          *m_settings, *m_sensor, chassistap::ChassisTapDetector::Config::standard(), &platform::systemUptimeSeconds))
{
}

ChassisTapAssembly::~ChassisTapAssembly()
{
    stop();
    m_controller.reset();
    m_sensor.reset();
}

std::vector<FeatureStep> ChassisTapAssembly::launchSteps()
{
    return {{QStringLiteral("chassis tap"), [this] { launch(); }}};
}

std::vector<FeatureStep> ChassisTapAssembly::teardownSteps()
{
    return {{QStringLiteral("chassis tap"), [this] { stop(); }}};
}

void ChassisTapAssembly::launch()
{
    m_controller->onAction = weakly<ChassisTapAssembly>([](ChassisTapAssembly &self, chassistap::ChassisTapAction) {
        self.toggleHub();
    });
    m_controller->start();
    m_controller->observeSettingsChanges();
    // The switch starts the controller; the silence check then follows it.
    m_settings->onChanged = weakly<ChassisTapAssembly>(
        [follow = std::move(m_settings->onChanged)](ChassisTapAssembly &self) {
            if (follow)
                follow();
            self.armSilenceCheck();
        });
    armSilenceCheck();
}

void ChassisTapAssembly::armSilenceCheck()
{
    // The check does nothing while the controller is stopped, so it runs only while it is started.
    if (!m_controller->isStarted() || m_silenceCheck.isScheduled())
        return;
    // Cancelled with the handle, so it never outlives the assembly.
    m_silenceCheck = platform::schedule(services().hub.mainQueue, silenceCheckSeconds, [this] {
        m_silenceCheck = {};
        m_controller->checkForSilence(platform::systemUptimeSeconds(), silenceTimeoutSeconds);
        armSilenceCheck();
    });
}

void ChassisTapAssembly::stop()
{
    m_silenceCheck.reset();
    if (!m_controller)
        return;
    m_controller->onAction = nullptr;
    m_settings->onChanged = nullptr;
    // Joins the reader thread, which never waits longer than one read of a value.
    m_controller->stop();
}

void ChassisTapAssembly::toggleHub()
{
    shell().toggleHubPanel();
}

void ChassisTapAssembly::addSettings(settings::SettingsView &view)
{
    view.experimental.chassisTapRows = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        return new ChassisTapSettingsRow(*m_settings, *m_controller, [this] { return m_driving->isHeldElsewhere(); });
    };
}

} // namespace ferrick::app
