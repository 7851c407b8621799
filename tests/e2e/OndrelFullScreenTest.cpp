// "Hide in fullscreen apps" as a person meets it: a window in full-screen
// mode is active on the notch's display when Ondrel starts. The version
// banner, a glance, shows over it whatever the setting. Once the banner has
// gone, with the setting on (as at first) the notch hides until the window
// leaves full-screen mode, and with it off the notch stays above the
// full-screen window.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QRgb fixtureColour = qRgb(255, 0, 255);

struct Setting {
    const char *name;
    bool hides;
};
void PrintTo(const Setting &setting, std::ostream *out) { *out << setting.name; }

class OndrelFullScreen : public PrivateDesktopTest, public ::testing::WithParamInterface<Setting>
{
protected:
    QString fixtureOutput() { return desktop().logsPath() + QStringLiteral("/fixture.out"); }
    QRect screen() { return desktop().monitorGeometries().first(); }

    std::optional<WindowInfo> waitForNotch(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200
                    && matches(w.geometry);
            },
            deadline);
    }
    bool waitForNoNotch(pid_t pid)
    {
        return windows().waitForNoWindow(
            [&](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200;
            },
            deadline);
    }
    /// The colour on screen at `point` once it is (or is not) the fixture's.
    bool waitForFixtureColourAt(const QPoint &point, bool isFixture)
    {
        return windows().waitUntil(
            [&] { return (windows().grab(QRect(point, QSize(1, 1))).pixel(0, 0) == fixtureColour) == isFixture; },
            deadline);
    }
};

} // namespace

TEST_P(OndrelFullScreen, TheNotchHidesBesideAFullScreenWindowOrStaysAboveIt)
{
    if (!GetParam().hides)
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.hub.hidesInFullScreenApps"), QStringLiteral("-bool"),
                                 QStringLiteral("false")));

    QString error;
    auto fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--fullscreen")},
                                          QStringLiteral("fixture"), {}, &error);
    ASSERT_TRUE(fixture) << error.toStdString();
    const auto fullScreen = windows().waitForWindow(
        [&](const WindowInfo &w) { return w.pid == fixture->pid() && w.isViewable && w.geometry == screen(); },
        deadline);
    ASSERT_TRUE(fullScreen) << windows().describeAll().toStdString();
    const QPoint topCentre(screen().center().x(), screen().top() + 10);
    ASSERT_TRUE(waitForFixtureColourAt(topCentre, true));

    // The banner is a glance: it shows over the full-screen window.
    OndrelProcess &ondrel = startOndrel({{}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    // The notch (204 points wide here) widens for a glance.
    const auto glance = waitForNotch(pid, [](const QRect &g) { return g.width() > 250; });
    ASSERT_TRUE(glance) << windows().describeAll().toStdString();
    EXPECT_TRUE(waitForFixtureColourAt(glance->geometry.center(), false)) << "the glance is under the window";
    saveScreenshot(QStringLiteral("glance"));

    if (GetParam().hides) {
        // Once the banner has gone the notch hides ...
        ASSERT_TRUE(waitForNoNotch(pid)) << windows().describeAll().toStdString();
        EXPECT_TRUE(waitForFixtureColourAt(topCentre, true));
        saveScreenshot(QStringLiteral("hidden"));

        // ... until the window leaves full-screen mode.
        ASSERT_TRUE(input().pressChord(QStringLiteral("F11")));
        ASSERT_TRUE(waitForLineInFile(fixtureOutput(), QRegularExpression(QStringLiteral("^fullscreen off$")),
                                      deadline));
        const auto back = waitForNotch(pid, [&](const QRect &g) { return g.width() < glance->geometry.width(); });
        ASSERT_TRUE(back) << windows().describeAll().toStdString();
        EXPECT_TRUE(waitForFixtureColourAt(back->geometry.center(), false));
        saveScreenshot(QStringLiteral("back"));

        // Full screen again, it hides again.
        ASSERT_TRUE(input().pressChord(QStringLiteral("F11")));
        ASSERT_TRUE(waitForLineInFile(fixtureOutput(), QRegularExpression(QStringLiteral("^fullscreen on$")),
                                      deadline));
        EXPECT_TRUE(waitForNoNotch(pid)) << windows().describeAll().toStdString();
    } else {
        // Once the banner has gone the notch is still there, above the window.
        const auto notch = waitForNotch(pid, [&](const QRect &g) { return g.width() < glance->geometry.width(); });
        ASSERT_TRUE(notch) << windows().describeAll().toStdString();
        EXPECT_TRUE(waitForFixtureColourAt(notch->geometry.center(), false)) << "the notch is under the window";
        saveScreenshot(QStringLiteral("kept-above"));
        const QPoint beside(notch->geometry.right() + 20, notch->geometry.center().y());
        EXPECT_TRUE(waitForFixtureColourAt(beside, true)) << "the window is not in full-screen mode any more";
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, OndrelFullScreen,
                         ::testing::Values(Setting{"HideInFullScreenApps", true}, Setting{"StayAbove", false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace ferrick::e2e
