// Ondrel on GNOME Shell, Debian's own desktop, driven as a person would: the
// notch hangs below the shell's top bar and opens under a click where it
// shows, whole on screen, with the keyboard; the notes shortcut, pressed while
// another program has the keyboard, opens Notes and what is typed goes into
// the note; keep-awake chosen from the edge tab's menu holds off suspend in
// GNOME's own session manager and leaves idle free (the screen may dim, blank
// and lock) until the settings page's screen switch is turned on; the welcome
// at the first start takes the keyboard and Return walks it. (The clipboard
// shortcut's road on GNOME is with the clipboard panel's cases.)
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "ImageLightness.h"
#include "OndrelHubCase.h"
#include "SettingsPageDriver.h"
#include "TargetPaths.h"
#include "WelcomeDesktopTest.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

/// The desktop's work area top on GNOME Shell: its top bar's height.
constexpr int gnomeTopBar = 32;

class OndrelOnGnome : public OndrelHubCase
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.shell = PrivateDesktop::Shell::GnomeShell;
        return options;
    }

    /// The open panel once it has grown into place and stands still.
    std::optional<WindowInfo> waitForPanelAtRest()
    {
        const auto panel = waitForOndrelWindow([](const QRect &g) { return g.height() > 200; });
        if (!panel || !windows().waitUntilStill(panel->geometry, deadline))
            return std::nullopt;
        return waitForOndrelWindow([](const QRect &g) { return g.height() > 200; });
    }

};

class OndrelWelcomeOnGnome : public WelcomeDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options = WelcomeDesktopTest::desktopOptions();
        options.shell = PrivateDesktop::Shell::GnomeShell;
        return options;
    }
};

const QString sessionManagerProgram = QStringLiteral("/usr/libexec/gnome-session-binary");
const QString sessionManager = QStringLiteral("org.gnome.SessionManager");

/// GNOME's session manager, as the session's own idle and power handling read
/// it: whether an action is inhibited, and the inhibitors with their flags
/// (4 suspend, 8 idle).
class SessionManagerView
{
public:
    explicit SessionManagerView(const QString &busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, connectionName))
    {
    }
    ~SessionManagerView() { QDBusConnection::disconnectFromBus(connectionName); }
    SessionManagerView(const SessionManagerView &) = delete;
    SessionManagerView &operator=(const SessionManagerView &) = delete;

    bool isServing() const
    {
        return m_bus.isConnected() && m_bus.interface()->isServiceRegistered(sessionManager).value();
    }

    /// "suspend inhibited, idle free, Ondrel's 4": the two actions as the
    /// session manager answers for them, then the flags of each of Ondrel's
    /// inhibitors, smallest first.
    QString describe() const
    {
        const auto state = [&](uint flag) {
            const QDBusReply<bool> inhibited = call(QStringLiteral("/org/gnome/SessionManager"), sessionManager,
                                                    QStringLiteral("IsInhibited"), {flag});
            return !inhibited.isValid() ? QStringLiteral("unknown")
                                        : inhibited.value() ? QStringLiteral("inhibited") : QStringLiteral("free");
        };
        QList<uint> ondrels;
        const QDBusReply<QList<QDBusObjectPath>> inhibitors =
            call(QStringLiteral("/org/gnome/SessionManager"), sessionManager, QStringLiteral("GetInhibitors"));
        for (const QDBusObjectPath &path : inhibitors.value()) {
            const QString inhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");
            const QDBusReply<QString> app = call(path.path(), inhibitor, QStringLiteral("GetAppId"));
            const QDBusReply<uint> flags = call(path.path(), inhibitor, QStringLiteral("GetFlags"));
            if (app.value() == QLatin1String("Ondrel"))
                ondrels << flags.value();
        }
        std::sort(ondrels.begin(), ondrels.end());
        QStringList flags;
        for (const uint f : ondrels)
            flags << QString::number(f);
        return QStringLiteral("suspend %1, idle %2, Ondrel's %3").arg(state(4), state(8), flags.join(u' '));
    }

private:
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(sessionManager, path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, 5000);
    }

    static inline const QString connectionName = QStringLiteral("gnome-session-view");
    QDBusConnection m_bus;
};

// The notch hangs from the top bar's lower edge, whole; a click there opens
// the hub below it, whole on screen, with the keyboard.
TEST_F(OndrelOnGnome, TheNotchHangsBelowTheTopBarAndOpensUnderAClick)
{
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWait(true));
    const QRect screen = desktop().monitorGeometries().first();
    const auto notch = waitForOndrelWindow([&](const QRect &g) {
        return g.size() == QSize(204, 32) && g.top() == gnomeTopBar && g.center().x() == screen.center().x();
    });
    saveScreenshot(QStringLiteral("notch"));
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();

    input().clickAt(notch->geometry.center());
    const auto panel = waitForPanelAtRest();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_EQ(panel->geometry.top(), gnomeTopBar);
    EXPECT_TRUE(screen.contains(panel->geometry)) << "the panel reaches off the screen";
    EXPECT_TRUE(windows().waitForInputFocus(*panel, deadline));
    saveScreenshot(QStringLiteral("open"));
}

// Another program has the keyboard; the notes shortcut opens Notes in the
// edge bubble, and what the person types is stored as the note.
TEST_F(OndrelOnGnome, TheNotesShortcutTakesTheKeyboardAndTypingGoesIntoTheNote)
{
    // The accessibility bus tells when the note's field has the keyboard, as
    // a person sees its caret before typing.
    AccessibilityBus accessibility(desktop(), true);
    if (accessibility.lacksProgram())
        GTEST_SKIP() << accessibility.failure().toStdString();
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    ASSERT_TRUE(armShortcutSnapshot());
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWait(false));
    ASSERT_TRUE(waitForShortcut(QStringLiteral("notes.open")));
    AccessibleTree tree(accessibility.address(), m_pid);
    QString error;
    const auto editor = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {QStringLiteral("--editor")},
                                               QStringLiteral("paste-fixture"), {}, &error);
    ASSERT_TRUE(editor) << error.toStdString();
    const pid_t editorPid = editor->pid();
    const auto editorWindow = windows().waitForWindow(
        [editorPid](const WindowInfo &w) { return w.pid == editorPid && w.isViewable; }, deadline);
    ASSERT_TRUE(editorWindow) << windows().describeAll().toStdString();
    input().clickAt(editorWindow->geometry.center());
    ASSERT_TRUE(windows().waitForInputFocus(*editorWindow, deadline));
    // The shortcut comes at once: the click and the shell naming the editor
    // active may reach Ondrel only after the hub opened, and must not close it.

    ASSERT_TRUE(input().pressChord(QStringLiteral("alt+super+n")));
    const auto panel = waitForPanelAtRest();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    EXPECT_TRUE(windows().waitForInputFocus(*panel, deadline)) << "the hub does not hold the keyboard";
    ASSERT_TRUE(tree.waitForFocusedField(deadline)) << "no field of the hub has the keyboard";
    for (const QChar c : QStringLiteral("gnome note"))
        ASSERT_TRUE(input().pressChord(c == QLatin1Char(' ') ? QStringLiteral("space") : QString(c)));
    EXPECT_TRUE(windows().waitUntil([&] { return liveNoteBodies() == QStringList{QStringLiteral("gnome note")}; },
                                    deadline))
        << liveNoteBodies().join(u'|').toStdString();
    saveScreenshot(QStringLiteral("typed"));
}

// At the first start the welcome opens holding the keyboard, as on any
// desktop: the person presses Return without clicking it first, and it walks
// to the next page.
TEST_F(OndrelWelcomeOnGnome, TheWelcomeTakesTheKeyboardAtTheFirstStartAndReturnWalksIt)
{
    OndrelProcess &ondrel = start();
    ASSERT_TRUE(ondrel.isStarted());
    const auto welcome = waitForWelcome(ondrel.pid());
    ASSERT_TRUE(welcome) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*welcome, deadline)) << "the welcome does not hold the keyboard";
    // The shell draws it once its opening animation is over: its dark body
    // over the desktop's blue.
    const QRect body = welcome->geometry.adjusted(40, 60, -40, -60);
    EXPECT_TRUE(windows().waitUntil([&] { return meanLightness(windows().grab(body)) < 30; }, deadline))
        << "the welcome is not drawn";
    saveScreenshot(QStringLiteral("welcome"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(waitForStored(stepKey, 3)) << "Return did not move to the modules page";
    saveScreenshot(QStringLiteral("modules"));
}

// Keep-awake for an hour from the edge tab's menu (GNOME has no tray): the
// session manager holds off suspend for Ondrel and idle stays free, so the
// screen still dims, blanks and locks; the settings page's "Keep the screen on
// too" adds the idle inhibitor, and turning it off takes that one back alone.
TEST_F(OndrelOnGnome, KeepAwakeHoldsOffSuspendAndLeavesIdleFreeUntilTheScreenSwitchIsOn)
{
    if (!QFileInfo(sessionManagerProgram).isExecutable()) {
        if (PrivateDesktop::isRequired())
            FAIL() << "GNOME's session manager is not installed (gnome-session-bin)";
        GTEST_SKIP() << "GNOME's session manager is not installed (gnome-session-bin)";
    }
    // GNOME's own session manager, with a session of no components (the shell
    // already runs) and no autostart programs.
    const QString sessions = desktop().configHome() + QStringLiteral("/gnome-session/sessions");
    const QString noAutostart = desktop().rootPath() + QStringLiteral("/no-autostart");
    ASSERT_TRUE(QDir().mkpath(sessions) && QDir().mkpath(noAutostart));
    QFile session(sessions + QStringLiteral("/private.session"));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write("[GNOME Session]\nName=Private\nRequiredComponents=\n");
    session.close();
    QString error;
    const auto manager = desktop().startProgram(
        sessionManagerProgram,
        {QStringLiteral("--builtin"), QStringLiteral("--session=private"), QStringLiteral("--autostart=") + noAutostart,
         QStringLiteral("--disable-acceleration-check")},
        QStringLiteral("gnome-session"), {}, &error);
    ASSERT_TRUE(manager) << error.toStdString();
    SessionManagerView view(desktop().busAddress());
    ASSERT_TRUE(windows().waitUntil([&] { return view.isServing(); }, deadline)) << "no session manager";
    // Keep-awake's sleep inhibitor is the login manager's, on the desktop's
    // private system bus: a stand-in there.
    const auto loginManager = desktop().startProgram(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
         QStringLiteral("logind")},
        QStringLiteral("mock-logind"), {}, &error);
    ASSERT_TRUE(loginManager) << error.toStdString();
    {
        QDBusConnection system = QDBusConnection::connectToBus(
            desktop().environment().value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")), QStringLiteral("gnome-system"));
        EXPECT_TRUE(windows().waitUntil(
            [&] {
                return system.isConnected()
                    && system.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value();
            },
            deadline))
            << "no login manager stand-in";
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("gnome-system"));
    ASSERT_FALSE(HasFailure());

    AccessibilityBus accessibility(desktop(), true);
    if (accessibility.lacksProgram())
        GTEST_SKIP() << accessibility.failure().toStdString();
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    ASSERT_NO_FATAL_FAILURE(startOndrelAndWait(false));
    AccessibleTree tree(accessibility.address(), m_pid);
    const auto showing = [&](const AccessibleRef &ref) { return tree.hasState(ref, AccessibleTree::showingState); };
    const auto waitForSession = [&](const QString &expected) {
        return windows().waitUntil([&] { return view.describe() == expected; }, deadline);
    };
    EXPECT_EQ(view.describe(), QStringLiteral("suspend free, idle free, Ondrel's "));

    const QRect screen = desktop().monitorGeometries().first();
    const auto tab = waitForOndrelWindow(
        [&](const QRect &g) { return g.size() == QSize(26, 92) && g.right() == screen.right(); });
    ASSERT_TRUE(tab) << windows().describeAll().toStdString();
    input().clickAt(tab->geometry.center(), DesktopInput::Button::Right);
    const auto menu = windows().waitForPopupMenu(m_pid, deadline);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    // Down the menu until a submenu opens beside it: the keep-awake one is
    // its first. In it: the state line, Off, then 30 Minutes and 1 Hour.
    const auto submenuShown = [&] {
        const auto windowsNow = windows().windowsOf(m_pid);
        return std::any_of(windowsNow.begin(), windowsNow.end(), [&](const WindowInfo &w) {
            return w.isViewable && w.isOverrideRedirect && w.geometry != menu->geometry
                && !w.geometry.intersects(menu->geometry) && w.geometry.height() > 150;
        });
    };
    bool opened = false;
    for (int y = menu->geometry.top() + 6; !opened && y < menu->geometry.bottom(); y += 11) {
        input().moveTo(QPoint(menu->geometry.center().x(), y));
        opened = windows().waitUntil(submenuShown, 400ms);
    }
    ASSERT_TRUE(opened) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("keep-awake-menu"));
    for (const char *key : {"Right", "Down", "Down", "Down", "Return"})
        ASSERT_TRUE(input().pressChord(QString::fromLatin1(key)));
    EXPECT_TRUE(waitForSession(QStringLiteral("suspend inhibited, idle free, Ondrel's 4"))) << view.describe().toStdString();

    // The hub from the tab, its settings page (General first), the screen switch.
    input().clickAt(tab->geometry.center());
    const auto panel = waitForPanelAtRest();
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(openSettingsPage(windows(), input(), *panel, deadline)) << "the gear did not open the settings page";
    saveScreenshot(QStringLiteral("settings"));
    // The switch is below the page's fold: turned as a screen reader turns it.
    const auto screenSwitch = tree.waitForNamed(QStringLiteral("Keep the screen on too"), deadline,
                                                [&](const AccessibleRef &ref) { return showing(ref) && tree.isPressable(ref); });
    ASSERT_TRUE(screenSwitch);
    const auto turn = [&] {
        const QStringList actions = tree.actionNames(*screenSwitch);
        return tree.doAction(*screenSwitch, actions.contains(QStringLiteral("Toggle")) ? QStringLiteral("Toggle")
                                                                                      : QStringLiteral("Press"));
    };
    ASSERT_TRUE(turn()) << tree.actionNames(*screenSwitch).join(u' ').toStdString();
    EXPECT_TRUE(waitForSession(QStringLiteral("suspend inhibited, idle inhibited, Ondrel's 4 8")))
        << view.describe().toStdString();
    saveScreenshot(QStringLiteral("screen-switch-on"));
    ASSERT_TRUE(turn());
    EXPECT_TRUE(waitForSession(QStringLiteral("suspend inhibited, idle free, Ondrel's 4"))) << view.describe().toStdString();
}

} // namespace

} // namespace ferrick::e2e
