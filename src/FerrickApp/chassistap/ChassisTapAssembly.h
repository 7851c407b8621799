#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include "Platform/MainQueue.h"

#include <memory>

namespace ferrick::chassistap {
class ChassisAccelerometerSensor;
class IioChassisDriving;
class ChassisTapController;
class ChassisTapSettings;
} // namespace ferrick::chassistap

namespace ferrick::app {

/// Knocks on the casing in the running application: the switch (made with
/// the delegate, off until the person turns it on), the accelerometer read
/// from the kernel's IIO device, and the controller, whose double knock opens
/// or closes the hub panel. Launch step "chassis tap" starts it and, while it
/// runs, checks every second whether readings stopped for two (a computer
/// without an accelerometer, or one another program holds: the Experimental
/// row then says taps do nothing here, and why); in builds that allow test
/// channels, $ONDREL_TEST_ACCELEROMETER_ROOT points it at a fake device tree;
/// teardown step "chassis tap" stops the checks and the reader thread.
class ChassisTapAssembly final : public FeatureAssembly
{
public:
    static constexpr double silenceCheckSeconds = 1.0;
    static constexpr double silenceTimeoutSeconds = 2.0;

    explicit ChassisTapAssembly(FeatureContext context);
    ~ChassisTapAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addSettings(settings::SettingsView &view) override;

    chassistap::ChassisTapSettings &settings() const { return *m_settings; }
    chassistap::ChassisTapController &controller() const { return *m_controller; }

private:
    void launch();
    void stop();
    void armSilenceCheck();
    void toggleHub();

    std::unique_ptr<chassistap::ChassisTapSettings> m_settings;
    /// Owned by the sensor, which lives as long as the assembly.
    chassistap::IioChassisDriving *m_driving = nullptr;
    std::unique_ptr<chassistap::ChassisAccelerometerSensor> m_sensor;
    std::unique_ptr<chassistap::ChassisTapController> m_controller;
    platform::ScheduledTask m_silenceCheck;
};

} // namespace ferrick::app
