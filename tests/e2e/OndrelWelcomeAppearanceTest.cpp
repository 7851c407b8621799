// The welcome window follows the theme as the hub's windows do, as a person
// sees it: on the dictation try-it page a right-click on the test box opens
// its editing menu dark in the dark theme and light in the light one.
#include "ImageLightness.h"
#include "WelcomeDesktopTest.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

struct ThemeCase {
    const char *mode;
    bool dark;
};
void PrintTo(const ThemeCase &c, std::ostream *out) { *out << c.mode; }

class OndrelWelcomeAppearance : public WelcomeDesktopTest,
                                public ::testing::WithParamInterface<ThemeCase>
{
};

TEST_P(OndrelWelcomeAppearance, TheTestBoxsMenuFollowsTheTheme)
{
    const ThemeCase &theme = GetParam();
    ASSERT_TRUE(writeDefault(QStringLiteral("themeMode"), QStringLiteral("-string"), QString::fromUtf8(theme.mode)));
    // The welcome opens again on the dictation try-it page.
    ASSERT_TRUE(writeDefault(stepKey, QStringLiteral("-int"), QStringLiteral("6")));
    OndrelProcess &ondrel = start();
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto welcome = waitForWelcome(pid);
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();

    ASSERT_TRUE(waitForLaunched(pid));
    // On a try-it page the window slides aside into a corner: where it rests
    // (its level meter moves, so the place is watched, not the pixels).
    QRect last;
    int unchanged = 0;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const auto now = waitForWelcome(pid);
            unchanged = now && now->geometry == last ? unchanged + 1 : 0;
            last = now ? now->geometry : QRect();
            return unchanged >= 10;
        },
        deadline));
    const auto placed = waitForWelcome(pid);
    ASSERT_TRUE(placed);
    // The test box spans the page under the heading and the level meter.
    const QPoint box = placed->geometry.topLeft() + QPoint(placed->geometry.width() / 2, 215);
    saveScreenshot(QStringLiteral("welcome-%1").arg(QString::fromUtf8(theme.mode)));

    ASSERT_TRUE(input().clickAt(box, DesktopInput::Button::Right));
    const std::optional<WindowInfo> menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntilStill(menu->geometry, deadline));
    saveScreenshot(QStringLiteral("test-box-menu-%1").arg(QString::fromUtf8(theme.mode)));
    const int lightness = meanLightness(windows().grab(menu->geometry));
    if (theme.dark)
        EXPECT_LT(lightness, 90) << "the test box's menu is drawn light in the dark theme";
    else
        EXPECT_GT(lightness, 170) << "the test box's menu is drawn dark in the light theme";
    input().pressChord(QStringLiteral("Escape"));
}

INSTANTIATE_TEST_SUITE_P(Themes, OndrelWelcomeAppearance,
                         ::testing::Values(ThemeCase{"dark", true}, ThemeCase{"light", false}),
                         [](const auto &info) { return std::string(info.param.mode); });

} // namespace

} // namespace ferrick::e2e
