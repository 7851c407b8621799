// The running Ondrel as a person meets it: the notch at the top centre with
// the version banner, the status menu from the tray icon or, without a tray,
// from the notch, a quit that is recorded as orderly, and a second display
// that gets a surface of its own when the hub is asked for on every display.
#include "FileWait.h"
#include "PrivateDesktopTest.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QMap<QString, QString> simulatedNotch{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}};

/// A frameless window of Ondrel's whose top edge touches the top of `screen`
/// and whose centre is the screen's.
bool isHubAtTopCentre(const WindowInfo &window, pid_t pid, const QRect &screen)
{
    return window.pid == pid && window.isViewable && window.isFrameless()
        && std::abs(window.geometry.center().x() - screen.center().x()) <= 2
        && window.geometry.top() >= screen.top() && window.geometry.top() <= screen.top() + 4;
}

class OndrelShell : public PrivateDesktopTest
{
protected:
    std::optional<WindowInfo> waitForHub(const OndrelProcess &ondrel, const QRect &screen,
                                         const std::function<bool(const WindowInfo &)> &also = {})
    {
        const pid_t pid = ondrel.pid();
        return windows().waitForWindow(
            [&](const WindowInfo &window) {
                return isHubAtTopCentre(window, pid, screen) && (!also || also(window));
            },
            deadline);
    }

    /// Clicks the last item of a popup menu (Quit Ondrel).
    void clickLastItem(const WindowInfo &menu)
    {
        input().clickAt({menu.geometry.center().x(), menu.geometry.bottom() - 10});
    }

    void expectOrderlyQuit(OndrelProcess &ondrel)
    {
        ASSERT_TRUE(ondrel.waitForExit(deadline)) << "still running after Quit";
        const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
        const auto line = waitForLineInFile(
            files.runsPath(), [](const QString &text) { return core::LaunchRun::parse(text).has_value(); }, deadline);
        ASSERT_TRUE(line);
        EXPECT_EQ(core::LaunchRun::parse(*line)->ending, core::LaunchRun::Ending::Quit) << line->toStdString();
    }
};

TEST_F(OndrelShell, ShowsTheBannerInTheNotchAndQuitsFromTheTrayMenu)
{
    OndrelProcess &ondrel = startOndrel({{}, simulatedNotch});
    ASSERT_TRUE(ondrel.isStarted());
    const QRect screen = desktop().monitorGeometries().first();

    // While the banner shows, the compact hub is wider than the housing (200 points).
    const auto banner = waitForHub(ondrel, screen, [](const WindowInfo &w) { return w.geometry.width() > 220; });
    saveScreenshot(QStringLiteral("banner"));
    ASSERT_TRUE(banner) << windows().describeAll().toStdString();
    EXPECT_TRUE(banner->states.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << banner->describe().toStdString();
    EXPECT_TRUE(banner->states.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER"))) << banner->describe().toStdString();

    // After five seconds the banner gives way to the bare notch.
    const auto bare = waitForHub(ondrel, screen, [](const WindowInfo &w) { return w.geometry.width() <= 210; });
    saveScreenshot(QStringLiteral("compact"));
    ASSERT_TRUE(bare) << windows().describeAll().toStdString();

    // The tray menu answers once launching is over.
    ASSERT_TRUE(waitForLaunched(ondrel.pid()));
    const auto icon = windows().waitForTrayIcon([&](const WindowInfo &w) { return w.pid == ondrel.pid(); }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    const auto menu = openTrayIconMenu(*icon);
    saveScreenshot(QStringLiteral("tray-menu"));
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    clickLastItem(*menu);
    expectOrderlyQuit(ondrel);
}

class OndrelShellWithoutTray : public OndrelShell
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        return options;
    }
};

TEST_F(OndrelShellWithoutTray, OffersTheStatusMenuFromTheNotch)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel.isStarted());
    const auto hub = waitForHub(ondrel, desktop().monitorGeometries().first());
    ASSERT_TRUE(hub) << windows().describeAll().toStdString();

    input().clickAt(hub->geometry.center(), DesktopInput::Button::Right);
    const auto menu = windows().waitForPopupMenu(ondrel.pid(), 10s);
    saveScreenshot(QStringLiteral("notch-menu"));
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    clickLastItem(*menu);
    expectOrderlyQuit(ondrel);
}

class OndrelShellOnTwoMonitors : public OndrelShell
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.secondMonitor = true;
        return options;
    }
};

TEST_F(OndrelShellOnTwoMonitors, PutsASurfaceOnEveryDisplayWhenAsked)
{
    // The choice as the settings page stores it.
    ASSERT_TRUE(desktop().storeDefaults(
        {{QStringLiteral("ferrick.hub.allScreens"), QJsonObject{{QStringLiteral("bool"), true}}}}));

    QMap<QString, QString> environment = simulatedNotch;
    environment.insert(QStringLiteral("ONDREL_DEBUG_LOG"), QStringLiteral("1"));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    ASSERT_TRUE(ondrel.isStarted());
    const QList<QRect> monitors = desktop().monitorGeometries();
    ASSERT_EQ(monitors.size(), 2);
    for (const QRect &monitor : monitors)
        EXPECT_TRUE(waitForHub(ondrel, monitor)) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("two-displays"));
}

} // namespace

} // namespace ferrick::e2e
