// The running Ondrel as a person meets it: the notch at the top centre with
// the version banner, the status menu from the tray icon or, without a tray,
// from the notch, a quit that is recorded as orderly, and a second display
// that gets a surface of its own when the hub is asked for on every display,
// or the only one, with the clipboard's line, when it is chosen in the
// settings. Safe mode without a tray shows a small window of its own. With
// the primary display right of another one, the notch and the edge tab still
// go to the primary; a top bar that reserves room after start moves the notch
// below it, and giving the room back moves it up again; a bar on one monitor
// moves only that monitor's notch.
#include "AccessibleCase.h"
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SettingsPageDriver.h"

#include "FerrickCore/LaunchGuardFiles.h"
#include "FerrickCore/LaunchRun.h"
#include "Platform/ApplicationBundle.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QFile>

#include <algorithm>
#include <cmath>

// After Qt's headers: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;
const QMap<QString, QString> simulatedNotch{{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}};

/// A bar along the top of `area` that reserves its height there, as a desktop
/// panel started after Ondrel would: a dock-type window with
/// _NET_WM_STRUT_PARTIAL on a connection of its own. Closing the connection
/// takes it away, and the window manager gives the room back.
class TopBar
{
public:
    TopBar(const QByteArray &display, const QRect &area, int height)
        : m_display(XOpenDisplay(display.constData()))
    {
        if (!m_display)
            return;
        const Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, area.x(), area.y(), unsigned(area.width()), unsigned(height), 0,
                                       0, 0x3060A0);
        const auto atom = [this](const char *name) { return XInternAtom(m_display, name, False); };
        const Atom dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        XChangeProperty(m_display, m_window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&dock), 1);
        // left, right, top, bottom, then the start and end of each edge's span.
        const long partial[12] = {0, 0, height, 0, 0, 0, 0, 0, area.left(), area.right(), 0, 0};
        XChangeProperty(m_display, m_window, atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(partial), 12);
        const long strut[4] = {0, 0, height, 0};
        XChangeProperty(m_display, m_window, atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 4);
        XStoreName(m_display, m_window, "Top bar");
        // Where it asked to be, as panels do: otherwise the window manager places it.
        XSizeHints hints{};
        hints.flags = USPosition | PPosition;
        hints.x = area.x();
        hints.y = area.y();
        XSetWMNormalHints(m_display, m_window, &hints);
        XMapWindow(m_display, m_window);
        XFlush(m_display);
    }
    ~TopBar() { close(); }
    TopBar(const TopBar &) = delete;
    TopBar &operator=(const TopBar &) = delete;

    bool isOpen() const { return m_display && m_window; }
    void close()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
        m_window = 0;
    }

private:
    Display *m_display;
    Window m_window = 0;
};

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

// The edge tab, the bubble's default form: its own menu carries the status
// menu's items below the strip's, down to Quit.
TEST_F(OndrelShellWithoutTray, OffersTheStatusMenuFromTheEdgeTab)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const QRect screen = desktop().monitorGeometries().first();
    const auto tab = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.size() == QSize(26, 92) &&
                   w.geometry.right() == screen.right();
        },
        deadline);
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();
    ASSERT_TRUE(waitForLaunched(pid));

    input().clickAt(tab->geometry.center(), DesktopInput::Button::Right);
    const auto menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("edge-tab-menu"));
    clickLastItem(*menu);
    expectOrderlyQuit(ondrel);
}

// A bar that reserves room along the top after Ondrel started (a panel
// started later, or the desktop shell restarting): the notch moves below it,
// where it takes presses, and the hub goes back up once the bar is gone.
TEST_F(OndrelShellWithoutTray, TheNotchFollowsATopBarThatComesAndGoesAfterStart)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const QRect screen = desktop().monitorGeometries().first();
    const auto atTop = waitForHub(ondrel, screen);
    ASSERT_TRUE(atTop) << windows().describeAll().toStdString();
    ASSERT_EQ(atTop->geometry.top(), screen.top());

    constexpr int barHeight = 30;
    TopBar bar(desktop().displayName(), screen, barHeight);
    ASSERT_TRUE(bar.isOpen());
    const QRect belowBar = screen.adjusted(0, barHeight, 0, 0);
    const auto moved = windows().waitForWindow(
        [&](const WindowInfo &w) { return isHubAtTopCentre(w, pid, belowBar) && w.geometry.top() == belowBar.top(); },
        deadline);
    saveScreenshot(QStringLiteral("notch-below-top-bar"));
    ASSERT_TRUE(moved) << "the notch stayed under the bar: " << windows().describeAll().toStdString();

    // A press on it there opens the hub, below the bar too.
    input().clickAt(moved->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_GE(panel->geometry.top(), belowBar.top()) << panel->describe().toStdString();

    // The bar goes: the open hub goes back up to the screen's top edge.
    bar.close();
    EXPECT_TRUE(windows().waitForWindow(
        [&](const WindowInfo &w) { return isHubAtTopCentre(w, pid, screen) && w.geometry.top() == screen.top(); },
        deadline))
        << windows().describeAll().toStdString();
}

/// Two monitors, the primary on the right of a smaller one (a laptop panel set
/// as the primary beside an external screen).
class OndrelShellWithThePrimaryOnTheRight : public OndrelShell
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.trayHost = false;
        options.monitorSize = QSize(1280, 800);
        options.secondMonitor = true;
        options.primaryOnRight = true;
        options.secondMonitorSize = QSize(1024, 768);
        return options;
    }
};

TEST_F(OndrelShellWithThePrimaryOnTheRight, TheNotchHangsAtThePrimarysTopCentreAndOpensThere)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const QList<QRect> monitors = desktop().monitorGeometries();
    ASSERT_EQ(windows().monitors(), monitors);
    const auto notch = waitForHub(ondrel, monitors[0]);
    saveScreenshot(QStringLiteral("notch-on-the-primary-on-the-right"));
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    // The hub opens there too, once it has grown: at the primary's top centre, wholly on it.
    input().clickAt(notch->geometry.center());
    const auto panel =
        waitForHub(ondrel, monitors[0], [](const WindowInfo &w) { return w.geometry.height() > 400; });
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_TRUE(monitors[0].contains(panel->geometry)) << panel->describe().toStdString();
}

TEST_F(OndrelShellWithThePrimaryOnTheRight, TheEdgeTabSitsOnThePrimarysRightEdge)
{
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, {}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const QRect primary = desktop().monitorGeometries().first();
    const auto tab = windows().waitForWindow(
        [&](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.size() == QSize(26, 92) && primary.contains(w.geometry)
                && w.geometry.right() == primary.right();
        },
        deadline);
    saveScreenshot(QStringLiteral("edge-tab-on-the-primary-on-the-right"));
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();
}

// A top bar on the primary alone, reserving room there: the notch on the
// primary moves below it, the one on the other monitor stays at that
// monitor's top edge, and both go back when the bar goes.
TEST_F(OndrelShellWithThePrimaryOnTheRight, ATopBarOnOneMonitorMovesOnlyThatMonitorsNotch)
{
    ASSERT_TRUE(desktop().storeDefaults(
        {{QStringLiteral("ferrick.hub.allScreens"), QJsonObject{{QStringLiteral("bool"), true}}}}));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, simulatedNotch});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const QList<QRect> monitors = desktop().monitorGeometries();
    ASSERT_EQ(monitors.size(), 2);
    for (const QRect &monitor : monitors)
        ASSERT_TRUE(waitForHub(ondrel, monitor)) << windows().describeAll().toStdString();

    constexpr int barHeight = 30;
    TopBar bar(desktop().displayName(), monitors[0], barHeight);
    ASSERT_TRUE(bar.isOpen());
    const QRect belowBar = monitors[0].adjusted(0, barHeight, 0, 0);
    const auto moved = windows().waitForWindow(
        [&](const WindowInfo &w) { return isHubAtTopCentre(w, pid, belowBar) && w.geometry.top() == belowBar.top(); },
        deadline);
    saveScreenshot(QStringLiteral("top-bar-on-the-primary-only"));
    ASSERT_TRUE(moved) << "the primary's notch stayed under the bar: " << windows().describeAll().toStdString();
    const auto other = windows().waitForWindow(
        [&](const WindowInfo &w) { return isHubAtTopCentre(w, pid, monitors[1]) && w.geometry.top() == monitors[1].top(); },
        deadline);
    EXPECT_TRUE(other) << "the other monitor's notch moved too: " << windows().describeAll().toStdString();

    bar.close();
    EXPECT_TRUE(windows().waitForWindow(
        [&](const WindowInfo &w) { return isHubAtTopCentre(w, pid, monitors[0]) && w.geometry.top() == monitors[0].top(); },
        deadline))
        << windows().describeAll().toStdString();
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

// Safe mode where no tray icon can show: its own window says why and how to
// leave, and its Quit quits in order.
TEST_F(OndrelShellWithoutTray, SafeModeShowsItsOwnWindowWithItsNotesAndAQuitThatQuits)
{
    // Three runs of this build in a row that ended within seconds of starting.
    const core::LaunchGuardFiles files = core::LaunchGuardFiles::inDataDirectory(desktop().ondrelDataDirectory());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(files.runsPath()).absolutePath()));
    const QString build = platform::ApplicationBundle(OndrelProcess::applicationFolder())
                              .infoValue(QStringLiteral("CFBundleVersion"))
                              .toString();
    ASSERT_FALSE(build.isEmpty());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QFile runs(files.runsPath());
    ASSERT_TRUE(runs.open(QIODevice::WriteOnly));
    for (const qint64 start : {now - 300, now - 200, now - 100})
        runs.write(QStringLiteral("%1 %2 x %3\n").arg(start).arg(start + 5).arg(build).toUtf8());
    runs.close();

    AccessibilityBus bus(desktop(), true);
    if (bus.lacksProgram())
        GTEST_SKIP() << bus.failure().toStdString();
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}}});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    const auto window = windows().waitForWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.title == QStringLiteral("Ondrel") && w.geometry.width() >= 300;
        },
        deadline);
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    // Drawn: its notes and buttons stand out from the window's background.
    const auto drawn = [&] {
        const QImage shown = windows().grab(window->geometry);
        const QRgb background = shown.pixel(shown.width() - 4, shown.height() / 2);
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ink += qGray(shown.pixel(x, y)) < qGray(background) - 80 ? 1 : 0;
        return ink > 300;
    };
    EXPECT_TRUE(windows().waitUntil(drawn, deadline)) << "the window shows no text";
    ASSERT_TRUE(waitUntilStill(window->geometry));
    saveScreenshot(QStringLiteral("safe-mode-window"));

    AccessibleTree tree(bus.address(), pid);
    ASSERT_TRUE(tree.isConnected());
    for (const QString &note : {QStringLiteral("Safe mode \u2014 modules are off"),
                                QStringLiteral("Ondrel closed 3 times in a row within 30 s of starting"),
                                QStringLiteral("Quit, then open Ondrel again to start normally")})
        EXPECT_TRUE(tree.waitForNamed(note, deadline)) << note.toStdString();
    ASSERT_TRUE(pressAccessible(tree, QStringLiteral("Quit Ondrel"), deadline));
    ASSERT_TRUE(ondrel.waitForExit(deadline)) << "still running after Quit";
    // The watchdog records this run after the three seeded ones, as an orderly quit.
    QList<core::LaunchRun> recorded;
    ASSERT_TRUE(windows().waitUntil([&] { return (recorded = files.readRuns()).size() == 4; }, deadline));
    EXPECT_TRUE(std::any_of(recorded.cbegin(), recorded.cend(), [now](const core::LaunchRun &run) {
        return run.start >= now && run.ending == core::LaunchRun::Ending::Quit;
    }));
}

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

class OndrelShellDisplayChoice : public AccessibleCase<OndrelShellOnTwoMonitors>
{
protected:
    /// Whether the notch draws a line of text: light strokes on its black body.
    bool showsALine(const WindowInfo &notch)
    {
        const QImage image = windows().grab(notch.geometry);
        int light = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                light += qGray(image.pixel(x, y)) > 180 ? 1 : 0;
        return light > 20;
    }
};

TEST_F(OndrelShellDisplayChoice, AnotherDisplayChosenInTheSettingsTakesTheOnlyNotchAndTheClipboardLine)
{
    ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
    QMap<QString, QString> environment = simulatedNotch;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
    ASSERT_TRUE(ondrel.isStarted());
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    const QList<QRect> monitors = desktop().monitorGeometries();
    ASSERT_EQ(monitors.size(), 2);
    const std::optional<WindowInfo> first = waitForHub(ondrel, monitors[0]);
    ASSERT_TRUE(first) << windows().describeAll().toStdString();

    // A copy: the notch shows its line.
    ASSERT_TRUE(copyToClipboard(QStringLiteral("Kiwi")));
    ASSERT_TRUE(windows().waitUntil([&] { return showsALine(*first); }, deadline));

    // Settings ▸ General ▸ Show on: the second display.
    input().clickAt(first->geometry.center());
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(openSettingsPage(windows(), input(), *panel, deadline));
    ASSERT_TRUE(pressAccessible(tree(pid), QStringLiteral("Show on: ")));
    const auto menu = windows().waitForPopupMenu(pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("show-on"));
    ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Up"), 1)) << "the menu did not follow the arrow key"; // the last display
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));

    const std::optional<WindowInfo> second = waitForHub(ondrel, monitors[1]);
    ASSERT_TRUE(second) << windows().describeAll().toStdString();
    EXPECT_TRUE(windows().waitForNoWindow(
        [&](const WindowInfo &w) { return isHubAtTopCentre(w, pid, monitors[0]); }, deadline))
        << "the first display's notch stays on screen: " << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("second-display"));
    EXPECT_TRUE(windows().waitUntil([&] { return showsALine(*second); }, deadline))
        << "the clipboard's line does not reach the new notch";
}

} // namespace

} // namespace ferrick::e2e
