// Faces of the hub as a person sees them. Choosing "Round button" under
// Settings ▸ General while the hub is open leaves the 40-point orb, and the
// next press on it opens the panel. In light mode the Focus tab's idle
// countdown is dark on the light plate before the timer was ever started.
// In Sarang and Manual, at 1366×768 and 1920×1080, texts that were cut read
// back whole off the screen.
#include "AccessibleCase.h"
#include "PrivateDesktopTest.h"
#include "ScreenText.h"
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


namespace ferrick::e2e {

namespace {

struct LookAtSize {
    const char *style;
    int width;
    int height;
};
void PrintTo(const LookAtSize &row, std::ostream *out) { *out << row.style << row.width; }

/// The hub in an upper-case style on a display of one size.
class OndrelFacesRead : public OndrelFaces, public ::testing::WithParamInterface<LookAtSize>
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.monitorSize = QSize(GetParam().width, GetParam().height);
        return options;
    }

    /// The text drawn on the element named exactly `name`, read off the
    /// screen `inset` pixels inside its edges (clear of an outline).
    QString readBack(AccessibleTree &objects, const QString &name, int inset = 0)
    {
        const auto element = objects.waitForNamed(name, deadline);
        if (!element)
            return QStringLiteral("(no element named %1)").arg(name);
        const std::optional<QRect> place = objects.extents(*element);
        if (!place || place->isEmpty() || !waitUntilStill(*place))
            return QStringLiteral("(%1 not on screen)").arg(name);
        return ScreenText::readLine(windows().grab(place->adjusted(inset, inset, -inset, -inset)),
                                    desktop().rootPath());
    }
};

} // namespace

// Texts that were cut in the upper-case faces read back whole: the Focus
// tab's phase badge, the Keyboard tab's "Switch" button and its section label.
TEST_P(OndrelFacesRead, BadgesButtonsAndLabelsReadBackWhole)
{
    if (ScreenText::tesseractPath().isEmpty())
        GTEST_SKIP() << "tesseract is not installed";
    ASSERT_TRUE(writeDefault(QStringLiteral("style"), QStringLiteral("-string"), QString::fromLatin1(GetParam().style)));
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
    AccessibleTree &objects = tree(pid);

    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+2")));
    EXPECT_EQ(readBack(objects, QStringLiteral("Ready")).toStdString(), "READY");
    saveScreenshot(QStringLiteral("focus"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+9")));
    EXPECT_EQ(readBack(objects, QStringLiteral("Switch keyboard layout"), 4).toStdString(), "SWITCH");
    EXPECT_EQ(readBack(objects, QStringLiteral("Cycles through")).toStdString(), "CYCLESTHROUGH");
    saveScreenshot(QStringLiteral("keyboard"));
}

// The round button's tooltip reads whole in the style's case: OPEN ONDREL,
// its window as wide as the capitals are drawn.
TEST_P(OndrelFacesRead, TheOrbsTooltipReadsWholeInTheStylesCase)
{
    if (ScreenText::tesseractPath().isEmpty())
        GTEST_SKIP() << "tesseract is not installed";
    ASSERT_TRUE(writeDefault(QStringLiteral("style"), QStringLiteral("-string"), QString::fromLatin1(GetParam().style)));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.bubble.form"), QStringLiteral("-string"), QStringLiteral("button")));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto orb = waitForWindowOf(pid, [](const QRect &g) { return g.size() == QSize(40, 40); });
    ASSERT_TRUE(orb) << windows().describeAll().toStdString();
    ASSERT_TRUE(waitForLaunched(pid));
    ASSERT_TRUE(waitUntilStill(orb->geometry));
    input().moveTo(orb->geometry.center());
    const auto tooltip = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == QStringLiteral("Tooltip — Ondrel"); },
        deadline);
    ASSERT_TRUE(tooltip) << windows().describeAll().toStdString();
    ASSERT_TRUE(waitUntilStill(tooltip->geometry));
    saveScreenshot(QStringLiteral("tooltip"));
    const QString read = ScreenText::readLine(windows().grab(tooltip->geometry), desktop().rootPath());
    EXPECT_EQ(read.simplified().remove(u' ').toStdString(), "OPENONDREL");
}

INSTANTIATE_TEST_SUITE_P(Looks, OndrelFacesRead,
                         ::testing::Values(LookAtSize{"sarang", 1366, 768}, LookAtSize{"manual", 1366, 768},
                                           LookAtSize{"sarang", 1920, 1080}, LookAtSize{"manual", 1920, 1080}),
                         [](const auto &info) {
                             return std::string(info.param.style) + std::to_string(info.param.width);
                         });

} // namespace ferrick::e2e
