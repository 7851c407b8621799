// Faces of the hub as a person sees them. Choosing "Round button" under
// Settings ▸ General while the hub is open leaves the 40-point orb, and the
// next press on it opens the panel. In light mode the Focus tab's idle
// countdown is dark on the light plate before the timer was ever started.
#include "AccessibleCase.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelFaces : public AccessibleCase<PrivateDesktopTest>
{
protected:
    QRect screen() { return desktop().monitorGeometries().first(); }

    std::optional<WindowInfo> waitForWindowOf(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, deadline);
    }
};

/// How many pixels of `image` are dark (a text drawn in the light palette's ink).
int darkPixels(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 90)
                ++dark;
    return dark;
}

} // namespace

TEST_F(OndrelFaces, ChoosingTheRoundButtonWhileTheHubIsOpenLeavesTheFortyPointOrb)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto atRightEdge = [&](const QRect &g) { return g.x() + g.width() == screen().right() + 1; };
    // The side notch's tab: the bubble's default form on a display without a notch.
    ASSERT_TRUE(waitForWindowOf(pid, [&](const QRect &g) { return g.size() == QSize(26, 92) && atRightEdge(g); }))
        << windows().describeAll().toStdString();
    ASSERT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();

    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(openSettingsPage(windows(), input(), *panel, deadline)) << "the gear did not open the settings page";
    saveScreenshot(QStringLiteral("general"));
    ASSERT_TRUE(pressAccessible(tree(pid), QStringLiteral("Round button"), deadline));

    // The panel closes into the orb, 16 points in from the right edge.
    const auto orb = waitForWindowOf(pid, [&](const QRect &g) {
        return g.size() == QSize(40, 40) && g.x() + g.width() == screen().right() + 1 - 16;
    });
    saveScreenshot(QStringLiteral("orb"));
    ASSERT_TRUE(orb) << windows().describeAll().toStdString();
    EXPECT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline))
        << windows().describeAll().toStdString();

    // The first press on it opens the hub again.
    ASSERT_TRUE(waitUntilStill(orb->geometry));
    input().clickAt(orb->geometry.center());
    const auto reopened = waitForWindowOf(pid, [](const QRect &g) { return g.height() > 200; });
    saveScreenshot(QStringLiteral("reopened"));
    EXPECT_TRUE(reopened) << windows().describeAll().toStdString();
}

TEST_F(OndrelFaces, TheLightFocusTabsCountdownIsDarkBeforeTheFirstStart)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("themeMode"), QStringLiteral("-string"), QStringLiteral("light")));
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    OndrelProcess &ondrel = startOndrel(
        {{QStringLiteral("--gate-no-banner")}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto notch = waitForWindowOf(pid, [](const QRect &g) { return g.top() <= 4 && g.height() < 200; });
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    ASSERT_TRUE(waitForLaunched(pid));
    input().clickAt(notch->geometry.center());
    ASSERT_TRUE(waitForWindowOf(pid, [](const QRect &g) { return g.height() > 200; }))
        << windows().describeAll().toStdString();
    // The second tab of the strip: Overview, Focus, …
    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+2")));
    AccessibleTree &objects = tree(pid);
    const auto countdown = objects.waitFor(QStringLiteral("Ready — "), deadline);
    ASSERT_TRUE(countdown) << "no idle countdown on the Focus tab";
    const std::optional<QRect> place = objects.extents(*countdown);
    ASSERT_TRUE(place && !place->isEmpty());
    ASSERT_TRUE(waitUntilStill(*place));
    saveScreenshot(QStringLiteral("light-focus"));
    // The clock's figures are drawn in the light palette's dark ink.
    EXPECT_GT(darkPixels(windows().grab(*place)), 80) << "the idle countdown is not drawn dark on the light plate";
}

} // namespace ferrick::e2e

