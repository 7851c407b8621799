/*
 * Checks what the accelerometer settings row tells the person when no readings arrive. Real
 * settings and a real controller are joined to a sensor that stays silent, and the tests call
 * `checkForSilence` themselves instead of waiting. The row then has to name one of two reasons: no
 * accelerometer, or one held by another program. Switching the setting off and on starts a new
 * attempt, which clears the earlier verdict.
 */
#include "FerrickApp/chassistap/ChassisTapSettingsRow.h"
#include "FerrickChassisTap/ChassisSensorReading.h"
#include "FerrickChassisTap/ChassisTapController.h"
#include "FerrickChassisTap/ChassisTapSettings.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickSettings/ExperimentalSettingsSection.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "BuildTree.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ferrick::app {
namespace {

/// A sensor that never reports, as on a computer without an accelerometer.
class SilentSensor final : public chassistap::ChassisSensorReading
{
public:
    // The callback is dropped, so no sample can reach the controller. The count tells how often
    // observing was begun.
    void startObserving(OnSample) override { ++starts; }
    void stopObserving() override {}
    int starts = 0;
};

TEST(ChassisTapSettingsRowTest, ComesFirstOnTheExperimentalPageAndSaysWhenTheComputerHasNoAccelerometer)
{
    design::DSFontRegistry::registerBundled();
    platform::MemoryDefaultsStore defaults;
    chassistap::ChassisTapSettings settings(defaults);
    SilentSensor sensor;
    double now = 50;
    chassistap::ChassisTapController controller(settings, sensor, chassistap::ChassisTapDetector::Config::standard(),
                                                [&] { return now; });
    // Has to come before the setting changes, since the tests expect the controller to start the
    // sensor in response to them.
    controller.observeSettingsChanges();

    ChassisTapSettingsRow *shown = nullptr;
    settings::ExperimentalSettingsSection::Inputs experimental;
    // The page asks for its rows through these factories, so the row is caught in `shown` as it is
    // made. The plain label from the second factory marks where the next group begins.
    experimental.chassisTapRows = [&]() -> QWidget * { return shown = new ChassisTapSettingsRow(settings, controller); };
    experimental.textCheckRows = [] { return new QLabel(QStringLiteral("after")); };
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *page = new settings::ExperimentalSettingsSection(experimental);
    layout->addWidget(page);
    layout->addStretch(1);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
    host.setPalette(palette);
    host.resize(460, 220);
    host.show();
    ASSERT_TRUE(shown);
    ChassisTapSettingsRow &row = *shown;
    QLabel *after = nullptr;
    // The marker is looked up by its text because the page may hold other labels as well.
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("after"))
            after = label;
    ASSERT_TRUE(after);
    EXPECT_LT(row.mapTo(&host, QPoint()).y(), after->mapTo(&host, QPoint()).y());
    EXPECT_FALSE(row.toggle()->isOn());
    EXPECT_TRUE(row.unsupportedLabel()->isHidden());

    // Emitting the signal takes the place of a click. The new value must reach the stored defaults
    // and, through the settings, start the sensor once.
    Q_EMIT row.toggle()->toggled(true);
    EXPECT_EQ(defaults.boolValue(chassistap::ChassisTapSettings::key()), true);
    EXPECT_EQ(sensor.starts, 1);
    // `now` stays at 50, so this passes 52.5, which is 2.5 s after the start and beyond the 2.0 s
    // given as the limit.
    controller.checkForSilence(now + 2.5, 2.0);
    EXPECT_FALSE(row.unsupportedLabel()->isHidden());
    EXPECT_EQ(row.unsupportedLabel()->text(), ChassisTapSettingsRow::unsupportedText);
    // Lets the layout take in the newly shown label before the picture is taken. The folder is
    // made first because saving an image does not create it.
    QApplication::processEvents();
    const QString dir = buildtree::binaryDir() + QStringLiteral("/chassistap-renders");
    QDir().mkpath(dir);
    host.grab().toImage().save(dir + QStringLiteral("/unsupported.png"));

    // Turned off and on again, it tries afresh.
    settings.setEnabled(false);
    EXPECT_FALSE(row.toggle()->isOn());
    settings.setEnabled(true);
    EXPECT_TRUE(row.unsupportedLabel()->isHidden());
    EXPECT_EQ(sensor.starts, 2);
}

TEST(ChassisTapSettingsRowTest, SaysTheAccelerometerIsInUseWhenAnotherProgramHoldsIt)
{
    design::DSFontRegistry::registerBundled();
    platform::MemoryDefaultsStore defaults;
    chassistap::ChassisTapSettings settings(defaults);
    SilentSensor sensor;
    double now = 50;
    chassistap::ChassisTapController controller(settings, sensor, chassistap::ChassisTapDetector::Config::standard(),
                                                [&] { return now; });
    controller.observeSettingsChanges();
    // The row asks through a lambda that captures this variable by reference, so changing it later
    // changes the next answer.
    bool held = true;
    ChassisTapSettingsRow row(settings, controller, [&] { return held; });
    settings.setEnabled(true);
    EXPECT_TRUE(row.unsupportedLabel()->isHidden()) << "the row spoke while readings may still come";
    controller.checkForSilence(now + 2.5, 2.0);
    EXPECT_EQ(row.unsupportedLabel()->text(), ChassisTapSettingsRow::inUseText);
    EXPECT_EQ(row.unsupportedLabel()->accessibleName(), ChassisTapSettingsRow::inUseText);

    // Let go by the other program, the device is tried afresh; without readings it is taken for absent.
    held = false;
    // Off and on again makes a second attempt. With `held` now false, the same 2.5 s of silence
    // leads to the other text.
    settings.setEnabled(false);
    settings.setEnabled(true);
    controller.checkForSilence(now + 2.5, 2.0);
    EXPECT_EQ(row.unsupportedLabel()->text(), ChassisTapSettingsRow::unsupportedText);
}

} // namespace
} // namespace ferrick::app
