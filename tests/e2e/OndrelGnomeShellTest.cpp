// Ondrel on GNOME Shell, Debian's own desktop, driven as a person would: the
// notch hangs below the shell's top bar and opens under a click where it
// shows, whole on screen, with the keyboard; the notes shortcut, pressed while
// another program has the keyboard, opens Notes and what is typed goes into
// the note. (The clipboard shortcut's road on GNOME is with the clipboard
// panel's cases.)
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

/// The desktop's work area top on GNOME Shell: its top bar's height.
constexpr int gnomeTopBar = 32;

class OndrelOnGnome : public PrivateDesktopTest
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.shell = PrivateDesktop::Shell::GnomeShell;
        return options;
    }

    /// Starts Ondrel (with a simulated notch: the notch form; without: the
    /// edge bubble) and waits until its shortcuts are installed.
    void startOndrelAndWait(bool notch)
    {
        QMap<QString, QString> environment;
        if (notch)
            environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        ASSERT_TRUE(ondrel.isStarted());
        m_pid = ondrel.pid();
        ASSERT_TRUE(waitForLaunched(m_pid)) << windows().describeAll().toStdString();
    }

    std::optional<WindowInfo> waitForOndrelWindow(const std::function<bool(const QRect &)> &matches)
    {
        const pid_t pid = m_pid;
        return windows().waitForWindow(
            [&](const WindowInfo &w) { return w.pid == pid && w.isViewable && matches(w.geometry); }, deadline);
    }
    /// The open panel once it has grown into place and stands still.
    std::optional<WindowInfo> waitForPanelAtRest()
    {
        const auto panel = waitForOndrelWindow([](const QRect &g) { return g.height() > 200; });
        if (!panel || !windows().waitUntilStill(panel->geometry, deadline))
            return std::nullopt;
        return waitForOndrelWindow([](const QRect &g) { return g.height() > 200; });
    }

    pid_t m_pid = 0;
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
    // The shell names the active window a little after it moved the focus; a
    // person's shortcut comes after that.
    ASSERT_TRUE(windows().waitUntil([&] { return activeWindow() == editorWindow->id; }, deadline));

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

} // namespace

} // namespace ferrick::e2e
