// Another program holding the whole keyboard (a password prompt's active
// grab) as a person meets it: the dictation shortcut pressed meanwhile stays
// the prompt's keystroke and starts nothing, the notch says once that the
// shortcuts are paused, and once the prompt lets the keyboard go and closes,
// the shortcut works again without a second notice. The same holds while a
// second keyboard layout is the current one.
#include "FileWait.h"
#include "SpeechCase.h"

#include <QFile>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <signal.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {
namespace {

constexpr auto deadline = 60s;

class OndrelSecureInput : public SpeechCase<PrivateDesktopTest>, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        // Without a model: the dictation shortcut then opens the Dictation tab,
        // which shows that it arrived.
        prepareSpeechCase(false);
    }

    /// Lines of Ondrel's log that contain `text`.
    int logLines(const QString &text) const
    {
        const QStringList lines = readFileLines(m_ondrel->standardErrorPath());
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(text); }));
    }
    bool waitForLog(const QString &text) const
    {
        return waitForLineInFile(m_ondrel->standardErrorPath(), [&](const QString &l) { return l.contains(text); },
                                 deadline)
            .has_value();
    }
    /// Lines the prompt reported that equal `line`.
    int promptLines(const QString &line)
    {
        const QStringList lines = readFileLines(desktop().logsPath() + QStringLiteral("/password-prompt.out"));
        return int(lines.count(line));
    }
    bool waitForPromptLines(const QString &line, int count)
    {
        return windows().waitUntil([&] { return promptLines(line) >= count; }, deadline);
    }
    int handlerArrivals() const
    {
        return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("dictationHandlerArrivals")).toInt(-1);
    }
    bool panelIsOpen(pid_t pid)
    {
        const QList<WindowInfo> ondrelWindows = windows().windowsOf(pid);
        return std::any_of(ondrelWindows.begin(), ondrelWindows.end(),
                           [](const WindowInfo &w) { return w.isViewable && w.geometry.height() > 200; });
    }

};

TEST_P(OndrelSecureInput, AKeyboardHeldByAnotherProgramPausesTheShortcutWithOneNotice)
{
    if (GetParam()) {
        // English and Russian, the Russian layout current.
        ASSERT_TRUE(runOnDesktop(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}));
        ASSERT_TRUE(XkbLockGroup(windows().display(), XkbUseCoreKbd, 1));
        XSync(windows().display(), False);
        ASSERT_TRUE(windows().waitUntil(
            [&] {
                XkbStateRec state{};
                return XkbGetState(windows().display(), XkbUseCoreKbd, &state) == Success && state.locked_group == 1;
            },
            deadline));
    }
    ASSERT_TRUE(armShortcutSnapshot());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                          {QStringLiteral("PULSE_SERVER"), m_pulse.server()}}});
    ASSERT_TRUE(ondrel.isStarted());
    m_ondrel = &ondrel;
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(waitForLaunched(pid));
    ASSERT_TRUE(waitForShortcut(QStringLiteral("dictation.toggle")));
    ASSERT_TRUE(windows().waitUntil([&] { return handlerArrivals() == 0; }, deadline));

    QString error;
    auto prompt = desktop().startProgram(QStringLiteral(ONDREL_E2E_KEYBOARD_GRAB_FIXTURE), {},
                                         QStringLiteral("password-prompt"), {}, &error);
    ASSERT_TRUE(prompt) << error.toStdString();
    ASSERT_TRUE(waitForPromptLines(QStringLiteral("grabbed"), 1));
    const auto promptWindow = windows().waitForWindow(
        [](const WindowInfo &w) { return w.title == u"Password prompt" && w.isViewable; }, deadline);
    ASSERT_TRUE(promptWindow) << windows().describeAll().toStdString();

    // Twice while the prompt holds the keyboard: each press is the prompt's.
    const QString keyD = QStringLiteral("key %1").arg(XKeysymToKeycode(windows().display(), XK_d));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForPromptLines(keyD, 1));
    ASSERT_TRUE(waitForLog(QStringLiteral("secure input notice: Clipboard history is paused")));
    // The notice widens the compact notch for its five seconds.
    const auto notch = windows().waitForWindow(
        [pid](const WindowInfo &w) {
            return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200
                && w.geometry.width() > 250;
        },
        deadline);
    ASSERT_TRUE(notch) << windows().describeAll().toStdString();
    windows().waitUntilStill(notch->geometry, 10s);
    saveScreenshot(QStringLiteral("notice"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForPromptLines(keyD, 2));
    EXPECT_EQ(handlerArrivals(), 0) << "the shortcut acted on a keystroke the prompt held";
    EXPECT_FALSE(panelIsOpen(pid));

    // The status menu's dictation item says why (the pointer is free).
    const auto icon = windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    const auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    windows().waitUntilStill(menu->geometry, 10s);
    saveScreenshot(QStringLiteral("menu"));
    ASSERT_TRUE(input().clickAt(QPoint(1500, 900)));
    ASSERT_TRUE(windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == menu->id && w.isViewable; }, deadline));

    ASSERT_TRUE(prompt->sendSignal(SIGUSR1));
    ASSERT_TRUE(waitForPromptLines(QStringLiteral("released"), 1));
    // Its work done, the prompt closes, as a real one does. Left open, its
    // window could be handed the focus by the window manager at any moment
    // after its grab ended (late on a busy machine), and that activation of
    // another program rightly closes the panel the chord below opens.
    ASSERT_TRUE(prompt->sendSignal(SIGTERM));
    ASSERT_TRUE(windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == promptWindow->id; }, deadline))
        << windows().describeAll().toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    EXPECT_TRUE(windows().waitUntil([&] { return handlerArrivals() == 1; }, deadline));
    EXPECT_TRUE(windows().waitUntil([&] { return panelIsOpen(pid); }, deadline)) << windows().describeAll().toStdString();
    // The look that saw the keyboard free again came after every press above.
    ASSERT_TRUE(waitForLog(QStringLiteral("secure input off")));
    EXPECT_EQ(logLines(QStringLiteral("secure input notice:")), 1);
    EXPECT_EQ(promptLines(keyD), 2) << "the prompt lost the keyboard's keystrokes";
}

INSTANTIATE_TEST_SUITE_P(Layouts, OndrelSecureInput, testing::Values(false, true), [](const testing::TestParamInfo<bool> &info) {
    return info.param ? std::string("SecondLayoutCurrent") : std::string("FirstLayout");
});

} // namespace
} // namespace ferrick::e2e
