// The swipe over a live panel reads the scrolling direction of the device
// that sent each wheel event (the input device's natural-scrolling setting,
// else the desktop's), since the X11 toolkit never marks an event inverted:
// a downward finger swipe opens whatever the setting, also after the setting
// changed while running.
#include "FerrickHub/NotchSwipeGesture.h"

#include "Platform/NaturalScrolling.h"
#include "Platform/x11/QtPanelWindow.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ferrick::hub {
namespace {

const core::Rect primary{{0, 0}, {1512, 982}};
constexpr qint64 touchpadId = 11;

class FakeNaturalScrolling final : public platform::NaturalScrollingReading
{
public:
    std::map<qint64, bool> devices;
    std::optional<bool> desktop;
    std::optional<bool> deviceSetting(qint64 deviceId) override
    {
        const auto found = devices.find(deviceId);
        return found == devices.end() ? std::nullopt : std::optional<bool>(found->second);
    }
    std::optional<bool> desktopSetting() override { return desktop; }
};

/// A live panel whose scroll samples drive a swipe of sensitivity 40 over the compact notch.
class PanelSwipeDirection : public testing::Test
{
protected:
    PanelSwipeDirection()
    {
        panel.setNaturalScrolling(reading);
        panel.onScroll = [this](const platform::ScrollSample &sample) {
            const double physical =
                NotchSwipeGestureDirection::physicalDeltaY(sample.deltaY, sample.isDirectionInvertedFromDevice);
            if (swipe.accumulate(physical, core::HubPresentationState::Compact, sample.isMomentumPhase))
                ++opens;
        };
    }

    /// Two wheel events of `pixels` each from device `id` (Qt never marks them inverted); the opens they caused.
    int stroke(qint64 id, int pixels)
    {
        const QPointingDevice device(QStringLiteral("touchpad"), id, QInputDevice::DeviceType::TouchPad,
                                     QPointingDevice::PointerType::Finger,
                                     QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 2, 0);
        const int before = opens;
        for (int i = 0; i < 2; ++i) {
            QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(0, pixels), QPoint(0, pixels * 3),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized,
                              &device);
            QCoreApplication::sendEvent(panel.widget()->windowHandle(), &wheel);
        }
        swipe.reset();
        return opens - before;
    }

    std::shared_ptr<FakeNaturalScrolling> reading = std::make_shared<FakeNaturalScrolling>();
    platform::QtPanelWindow panel{[] { return primary; }};
    NotchSwipeGestureInterpreter swipe{40};
    int opens = 0;
};

TEST_F(PanelSwipeDirection, FingersMovingDownOpenWithTheDevicesSettingOnOrOff)
{
    // On: fingers down arrive as positive deltas.
    reading->devices[touchpadId] = true;
    EXPECT_EQ(stroke(touchpadId, 20), 1);
    EXPECT_EQ(stroke(touchpadId, -20), 0) << "fingers up";
    // Off: fingers down arrive as negative deltas. The desktop's setting does not overrule the device's.
    reading->devices[touchpadId] = false;
    reading->desktop = true;
    EXPECT_EQ(stroke(touchpadId, -20), 1);
    EXPECT_EQ(stroke(touchpadId, 20), 0);
}

TEST_F(PanelSwipeDirection, AChangeOfTheSettingWhileRunningCountsAtTheNextEvent)
{
    reading->devices[touchpadId] = false;
    EXPECT_EQ(stroke(touchpadId, -20), 1);
    reading->devices[touchpadId] = true; // natural scrolling switched on in the desktop's settings
    EXPECT_EQ(stroke(touchpadId, -20), 0);
    EXPECT_EQ(stroke(touchpadId, 20), 1);
}

TEST_F(PanelSwipeDirection, ADeviceWithoutTheSettingFollowsTheDesktopElseTheToolkit)
{
    reading->desktop = true;
    EXPECT_EQ(stroke(touchpadId, 20), 1);
    reading->desktop.reset();
    EXPECT_EQ(stroke(touchpadId, -20), 1);
    panel.setNaturalScrolling(nullptr);
    EXPECT_EQ(stroke(touchpadId, -20), 1);
}

} // namespace
} // namespace ferrick::hub
