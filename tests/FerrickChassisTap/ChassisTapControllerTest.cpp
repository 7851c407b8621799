/*
 * Checks the path from accelerometer readings to an action, and the sensor that supplies them. The
 * controller tests use a fake sensor and a settable time: readings pushed in by hand reach the
 * detector through the callback the controller registered, and its actions are collected in a
 * list. The sensor tests go one level lower and log the calls made on the device driver, whose
 * order matters. No test waits for real time.
 */
#include "ChassisRecordings.h"

#include "FerrickChassisTap/ChassisAccelerometerSensor.h"
#include "FerrickChassisTap/ChassisHIDDriving.h"
#include "FerrickChassisTap/ChassisSensorReading.h"
#include "FerrickChassisTap/ChassisTapController.h"
#include "FerrickChassisTap/ChassisTapSettings.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::chassistap {

namespace {

using testsupport::ChassisRecording;

/// A sensor the test reads readings into.
class FakeChassisSensor final : public ChassisSensorReading
{
public:
    void startObserving(OnSample onSample) override
    {
        ++starts;
        m_onSample = std::move(onSample);
    }
    void stopObserving() override
    {
        ++stops;
        m_onSample = nullptr;
    }
    bool isObserved() const { return m_onSample != nullptr; }
    void deliver(const ChassisAccelSample &sample)
    {
        // Between stop and start the callback is empty, and a reading delivered then is dropped.
        if (m_onSample)
            m_onSample(sample);
    }

    int starts = 0;
    int stops = 0;

private:
    OnSample m_onSample;
};

class ChassisTapControllerTest : public testing::Test
{
protected:
    // Separate from the fixture's construction so that a test can first store a value in
    // `defaults` for the settings to read. The controller reads `now` through the lambda, so a
    // later change to it takes effect.
    void make()
    {
        settings = std::make_unique<ChassisTapSettings>(defaults);
        controller = std::make_unique<ChassisTapController>(*settings, sensor, ChassisTapDetector::Config::standard(),
                                                            [this] { return now; });
        controller->onAction = [this](ChassisTapAction action) { actions.push_back(action); };
        controller->observeSettingsChanges();
    }
    void play(const ChassisRecording &recording)
    {
        for (const ChassisAccelSample &sample : recording.samples())
            sensor.deliver(sample);
    }

    // The store and the sensor come before the objects built on them. Members are destroyed in
    // reverse order, so the controller goes before the settings, sensor and store it works with.
    platform::MemoryDefaultsStore defaults;
    FakeChassisSensor sensor;
    double now = 100.0;
    std::unique_ptr<ChassisTapSettings> settings;
    std::unique_ptr<ChassisTapController> controller;
    std::vector<ChassisTapAction> actions;
};

TEST_F(ChassisTapControllerTest, ADoubleKnockTogglesTheHubOnceAndSingleOrTripleKnocksDoNothing)
{
    defaults.setValue(ChassisTapSettings::key(), true);
    make();
    controller->start();
    // A second start while running must not register with the sensor again.
    controller->start();
    EXPECT_EQ(sensor.starts, 1);

    // The recordings start at 100, 103 and 106 and last 3 s each, so the detector sees one
    // unbroken run of time. The knocks here fall at 101.0 and 101.2.
    play(ChassisRecording(3, 100).knock(1.0, 0.15).knock(1.2, 0.15));
    EXPECT_EQ(actions, std::vector<ChassisTapAction>{ChassisTapAction::ToggleHub});
    play(ChassisRecording(3, 103).knock(1.0, -0.15));
    // The first two of these knocks have the same spacing as the double above, so the detector may
    // not settle on a double before it knows whether a third follows.
    play(ChassisRecording(3, 106).knock(1.0, -0.15).knock(1.2, -0.15).knock(1.4, -0.15));
    EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ChassisTapControllerTest, TheSwitchStartsAndStopsTheSensorAndIsKept)
{
    make();
    EXPECT_FALSE(settings->isEnabled());
    controller->start();
    EXPECT_EQ(sensor.starts, 0);

    settings->setEnabled(true);
    EXPECT_TRUE(sensor.isObserved());
    // A second settings object on the same store shows that the value was written and not just
    // held in memory.
    EXPECT_EQ(ChassisTapSettings(defaults).isEnabled(), true);
    int told = 0;
    const core::Subscription watch = settings->isEnabled.observe([&](bool) { ++told; });
    settings->setEnabled(true); // the same value: no observer hears, the running sensor is not restarted
    // Zero also shows that observe() does not report the current value when it is registered.
    EXPECT_EQ(told, 0);
    EXPECT_EQ(sensor.starts, 1);
    settings->setEnabled(false);
    EXPECT_FALSE(sensor.isObserved());
    EXPECT_EQ(sensor.stops, 1);
}

TEST_F(ChassisTapControllerTest, ASilentSensorMarksTheFeatureUnsupportedUntilTheSwitchIsTurnedAgain)
{
    defaults.setValue(ChassisTapSettings::key(), true);
    make();
    controller->checkForSilence(200, 2.0); // stopped: nothing, even without a reading
    EXPECT_TRUE(controller->isSupported());
    controller->start();
    sensor.deliver({0, 0, 1, 101.0});
    // The last reading was at 101.0, so the silence is exactly 2.0 s and is still allowed; it has
    // to be longer than the timeout.
    controller->checkForSilence(103.0, 2.0); // exactly the timeout
    EXPECT_TRUE(controller->isSupported());
    controller->checkForSilence(103.01, 2.0);
    EXPECT_FALSE(controller->isSupported());
    EXPECT_EQ(sensor.stops, 1);
    // Once the sensor has been given up, further checks must not stop it a second time.
    controller->checkForSilence(110, 2.0);
    EXPECT_EQ(sensor.stops, 1);

    // No reading at all since the start counts from the start.
    now = 200;
    // Turning the switch off and on clears the unsupported mark and starts afresh at 200, so the
    // check at 202.5 finds 2.5 s of silence. `now` has to be set first, because the start time is
    // taken when the switch goes on.
    settings->setEnabled(false);
    settings->setEnabled(true);
    EXPECT_TRUE(controller->isSupported());
    controller->checkForSilence(202.5, 2.0);
    EXPECT_FALSE(controller->isSupported());
}

TEST_F(ChassisTapControllerTest, AStoredValueThatIsNoBooleanReadsAsOff)
{
    defaults.setValue(ChassisTapSettings::key(), QStringLiteral("yes"));
    EXPECT_FALSE(ChassisTapSettings(defaults).isEnabled());
}

/// A driving that records what it is asked, in order.
class RecordingDriving final : public ChassisHIDDriving
{
public:
    // The log belongs to the test and is held by reference, because the sensor takes ownership of
    // this object and the test still has to read the calls.
    explicit RecordingDriving(std::vector<std::string> &calls, bool hasDevice)
        : m_calls(calls)
        , m_hasDevice(hasDevice)
    {
    }
    bool open(OnSample) override
    {
        m_calls.push_back("open");
        return m_hasDevice;
    }
    void close() override { m_calls.push_back("close"); }
    void wake(std::int32_t interval) override { m_calls.push_back("wake " + std::to_string(interval)); }
    void park() override { m_calls.push_back("park"); }

private:
    std::vector<std::string> &m_calls;
    bool m_hasDevice;
};

// The first observation wakes the device at 0, 0.5 and 1.0 s. Observing again at 1.0 s parks and
// closes it before a new open, with wakes at 1.0 and 1.5 s. After the stop, two more seconds bring
// no wake and no timer is left in the queue.
TEST(ChassisAccelerometerSensorTest, WakesAtOnceAndEveryHalfSecondAndParksBeforeClosing)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    std::vector<std::string> calls;
    ChassisAccelerometerSensor sensor(std::make_unique<RecordingDriving>(calls, true), queue);
    sensor.startObserving([](const ChassisAccelSample &) {});
    queue.advance(1.0);
    sensor.startObserving([](const ChassisAccelSample &) {});
    queue.advance(0.5);
    sensor.stopObserving();
    queue.advance(2.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "wake 1250", "wake 1250", "wake 1250", "park", "close", "open",
                                               "wake 1250", "wake 1250", "park", "close"}));
    EXPECT_EQ(queue.pendingCount(), 0);
}

// When open() reports no device, no wake timer starts, and stopping later neither parks nor closes
// what was never opened.
TEST(ChassisAccelerometerSensorTest, WithoutADeviceNothingRunsAndNothingIsParked)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    std::vector<std::string> calls;
    ChassisAccelerometerSensor sensor(std::make_unique<RecordingDriving>(calls, false), queue);
    sensor.startObserving([](const ChassisAccelSample &) {});
    EXPECT_FALSE(sensor.isWaking());
    sensor.stopObserving();
    EXPECT_EQ(calls, std::vector<std::string>{"open"});
}

} // namespace

} // namespace ferrick::chassistap
