// Keyboard layouts as a person meets them on a desktop with the English and
// Russian layouts: Ctrl+Alt+Super+Space switches the keyboard's layout and the
// compact notch shows the new layout's two letters; with the auto-switch and
// its typo fix on, a Russian word typed on the English layout into a text
// field is retyped in Russian and the layout switched, and Alt+Backspace
// switches back.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "TargetPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 30s;

class OndrelKeyboard : public PrivateDesktopTest
{
protected:
    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_display = nullptr;
        PrivateDesktopTest::TearDown();
    }

    /// The desktop's keyboard gets the English and the Russian layout.
    void setLayouts()
    {
        ASSERT_TRUE(runOnDesktop(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us,ru")}));
        m_display = XOpenDisplay(desktop().displayName().constData());
        ASSERT_NE(m_display, nullptr);
    }

    /// The keyboard's locked group (0 English, 1 Russian).
    int group()
    {
        XkbStateRec state{};
        return XkbGetState(m_display, XkbUseCoreKbd, &state) == Success ? int(state.locked_group) : -1;
    }
    bool waitForGroup(int wanted)
    {
        return windows().waitUntil([&] { return group() == wanted; }, deadline);
    }
    /// Switches the layout as another program does (the desktop's own
    /// switcher locks the keyboard's group), on the test's own connection.
    bool switchElsewhere(int wanted)
    {
        if (!XkbLockGroup(m_display, XkbUseCoreKbd, unsigned(wanted)))
            return false;
        XSync(m_display, False);
        return waitForGroup(wanted);
    }

    /// Presses the layout shortcut once and waits until the group is `wanted`.
    bool pressLayoutShortcut(int wanted) { return pressLayoutShortcutChord(QStringLiteral("ctrl+alt+super+space"), wanted); }
    bool pressLayoutShortcutChord(const QString &chord, int wanted)
    {
        return input().pressChord(chord) && waitForGroup(wanted);
    }

    /// Presses each key in turn through the test's own XTest connection: at
    /// once, with no program to start, and by the keys' places whatever the
    /// layout.
    bool pressKeys(const QStringList &keys)
    {
        for (const QString &key : keys)
            if (!input().pressChord(key))
                return false;
        return true;
    }
    static QStringList wrongLayoutWord()
    {
        return {QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("b"), QStringLiteral("d"),
                QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("space")};
    }

    pid_t startOndrelAndWait()
    {
        // Without the version banner: a flash would cover the layout line for its five seconds.
        OndrelProcess &ondrel = startOndrel(
            {{QStringLiteral("--gate-no-banner")}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        EXPECT_TRUE(ondrel.isStarted());
        m_ondrel = &ondrel;
        const pid_t pid = ondrel.pid();
        EXPECT_TRUE(waitForLaunched(pid)) << windows().describeAll().toStdString();
        EXPECT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() < 250; }));
        return pid;
    }

    std::optional<WindowInfo> waitForNotch(pid_t pid, const std::function<bool(const QRect &)> &matches)
    {
        return windows().waitForWindow(
            [&](const WindowInfo &w) {
                return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200
                    && matches(w.geometry);
            },
            deadline);
    }

    bool sendCommand(const QString &cmd, const QString &key = {}, const QString &value = {})
    {
        QList<std::pair<QString, QString>> entries{{QStringLiteral("cmd"), cmd}};
        if (!key.isEmpty())
            entries.append({key, value});
        return sendTestCommand(QStringLiteral("autoswitch"), entries);
    }
    QJsonObject snapshot()
    {
        return readSnapshot(QStringLiteral("autoswitch"));
    }
    bool waitForSnapshot(const std::function<bool(const QJsonObject &)> &holds)
    {
        return windows().waitUntil([&] { return holds(snapshot()); }, deadline);
    }

    /// A desktop entry naming the paste fixture (Ondrel reads the entries once).
    void installTextFieldEntry()
    {
        QDir().mkpath(desktop().dataHome() + QStringLiteral("/applications"));
        QFile entry(desktop().dataHome() + QStringLiteral("/applications/ondrel-text-fixture.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Text fixture\nExec=%1 --editor\n")
                        .arg(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP))
                        .toUtf8());
    }

    /// The paste fixture's line edit in front with the keyboard.
    void startTextField()
    {
        QString error;
        m_fixture = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {QStringLiteral("--editor")},
                                           QStringLiteral("text-fixture"), {}, &error);
        ASSERT_TRUE(m_fixture) << error.toStdString();
        const pid_t pid = m_fixture->pid();
        const auto window =
            windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline);
        ASSERT_TRUE(window) << windows().describeAll().toStdString();
        input().clickAt(window->geometry.center());
        ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline));
    }
    bool waitForFixtureText(const QString &text)
    {
        return waitForLineInFile(desktop().logsPath() + QStringLiteral("/text-fixture.out"),
                                 [&](const QString &line) { return line == QStringLiteral("text ") + text; }, deadline)
            .has_value();
    }
    bool typeOnDesktop(const QString &text)
    {
        return runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                         QStringLiteral("40"), text});
    }

    /// The us,ru keyboard, the auto-switch on with its channel armed, the
    /// Accessibility grant, the text fixture with a desktop entry; Ondrel started.
    pid_t startAutoSwitch(bool typoFix, bool inputMonitoring)
    {
        setLayouts();
        EXPECT_TRUE(writeDefault(QStringLiteral("FKTestAutoSwitchControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.enabled"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        EXPECT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.typofix.enabled"), QStringLiteral("-bool"),
                                 typoFix ? QStringLiteral("true") : QStringLiteral("false")));
        EXPECT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
        EXPECT_TRUE(answerPermission(QStringLiteral("inputMonitoring"), inputMonitoring));
        QFile::remove(snapshotPath(QStringLiteral("autoswitch")));
        installTextFieldEntry();
        if (HasFailure())
            return 0;
        const pid_t pid = startOndrelAndWait();
        EXPECT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("enabled")).toBool(); }));
        return pid;
    }

    /// The channel's counts as they are now, with the typo fix on (a command
    /// that changes nothing writes them).
    QJsonObject freshSnapshot()
    {
        QFile::remove(snapshotPath(QStringLiteral("autoswitch")));
        EXPECT_TRUE(sendCommand(QStringLiteral("setTypoFixEnabled"), QStringLiteral("value"), QStringLiteral("true")));
        EXPECT_TRUE(waitForSnapshot([](const QJsonObject &s) { return !s.isEmpty(); }));
        return snapshot();
    }

    /// Asks for snapshots until one shows `count` keys from the tap: the keys
    /// reach Ondrel's main thread on their own way, a command may come first.
    bool waitForKeysFromTap(int count)
    {
        return windows().waitUntil(
            [&] { return freshSnapshot().value(QStringLiteral("keysFromTap")).toInt() == count; }, deadline);
    }

    Display *m_display = nullptr;
    std::unique_ptr<SpawnedProgram> m_fixture;
    OndrelProcess *m_ondrel = nullptr;
};

/// The layout shortcut pressed while Ondrel itself holds the whole keyboard:
/// its status menu open, or its window switcher showing (the window manager
/// leaves Alt+Tab to it).
class OndrelKeyboardHeldByOndrel : public OndrelKeyboard
{
protected:
    PrivateDesktop::Options desktopOptions() const override
    {
        PrivateDesktop::Options options;
        options.windowManagerFreesAltTab = true;
        return options;
    }

    pid_t startWithLayoutShortcut()
    {
        setLayouts();
        EXPECT_TRUE(armShortcutSnapshot());
        EXPECT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
        const pid_t pid = startOndrelAndWait();
        EXPECT_TRUE(waitForShortcut(QStringLiteral("keyboard.cycleLayout")));
        return pid;
    }

    /// Presses the layout shortcut once more, now that Ondrel no longer holds
    /// the keyboard, and waits for its switch: every key before it has been
    /// read. Then Ondrel must never have said that another program holds the
    /// keyboard, nor flashed the paused notice.
    void expectNoHoldWasNoticed(int wanted)
    {
        ASSERT_TRUE(pressLayoutShortcut(wanted));
        const QStringList log = readFileLines(m_ondrel->standardErrorPath());
        for (const QString &line : log) {
            EXPECT_FALSE(line.contains(QStringLiteral("another program holds the keyboard"))) << line.toStdString();
            EXPECT_FALSE(line.contains(QStringLiteral("secure input notice"))) << line.toStdString();
        }
    }
};

} // namespace

TEST_F(OndrelKeyboardHeldByOndrel, TheLayoutShortcutWorksWhileTheStatusMenuIsOpen)
{
    const pid_t pid = startWithLayoutShortcut();
    ASSERT_FALSE(HasFailure());
    const auto icon = windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    const auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();

    ASSERT_TRUE(pressLayoutShortcut(1)) << "the shortcut did nothing while the menu was open";
    ASSERT_TRUE(input().pressChord(QStringLiteral("Escape")));
    ASSERT_TRUE(windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == menu->id && w.isViewable; }, deadline));
    expectNoHoldWasNoticed(0);
}

TEST_F(OndrelKeyboardHeldByOndrel, TheLayoutShortcutWorksWhileTheWindowSwitcherShows)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSwitcherControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(answerPermission(QStringLiteral("screenRecording"), true));
    QFile::remove(snapshotPath(QStringLiteral("switcher")));
    std::vector<std::unique_ptr<SpawnedProgram>> fixtures;
    for (int i = 0; i < 2; ++i) {
        fixtures.push_back(desktop().startProgram(QStringLiteral(ONDREL_E2E_FIXTURE_APP), {QStringLiteral("--window")},
                                                  QStringLiteral("fixture%1").arg(i)));
        ASSERT_TRUE(fixtures.back());
        const pid_t fixturePid = fixtures.back()->pid();
        ASSERT_TRUE(windows().waitForWindow(
            [fixturePid](const WindowInfo &w) { return w.pid == fixturePid && w.isViewable && w.isManaged; }, deadline));
    }
    startWithLayoutShortcut();
    ASSERT_FALSE(HasFailure());
    const auto switcher = [&] { return readJsonObject(snapshotPath(QStringLiteral("switcher"))); };
    ASSERT_TRUE(windows().waitUntil([&] { return switcher()[QStringLiteral("tapInstalled")].toBool(); }, deadline));

    // Alt held and Tab pressed: the switcher shows and takes every key.
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(runOnDesktop(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab")}));
    ASSERT_TRUE(windows().waitUntil([&] { return switcher()[QStringLiteral("visible")].toBool(); }, deadline));

    // The chord lets Alt go at its end, which closes the switcher.
    ASSERT_TRUE(pressLayoutShortcut(1)) << "the shortcut did nothing while the switcher showed";
    ASSERT_TRUE(windows().waitUntil([&] { return !switcher()[QStringLiteral("visible")].toBool(); }, deadline));
    expectNoHoldWasNoticed(0);
}

namespace {

/// A wrong-layout word where only the layout may switch.
struct OnlyTheLayoutRow {
    const char *name;
    bool typoFix;
    const char *typed;
    const char *fieldText;
};

class OndrelKeyboardOnlyTheLayout : public OndrelKeyboard, public ::testing::WithParamInterface<OnlyTheLayoutRow>
{
};

} // namespace

// Return ends the word without a rewrite (the line may already be sent); with
// the typo fix off no word is ever rewritten.
TEST_P(OndrelKeyboardOnlyTheLayout, TheLayoutSwitchesAndTheWordStaysAsTyped)
{
    startAutoSwitch(GetParam().typoFix, true);
    ASSERT_FALSE(HasFailure());
    startTextField();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(typeOnDesktop(QString::fromUtf8(GetParam().typed)));
    ASSERT_TRUE(waitForGroup(1));
    EXPECT_TRUE(waitForFixtureText(QString::fromUtf8(GetParam().fieldText))) << desktop().logsPath().toStdString();
    ASSERT_TRUE(sendCommand(QStringLiteral("setTypoFixEnabled"), QStringLiteral("value"),
                            GetParam().typoFix ? QStringLiteral("true") : QStringLiteral("false")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("keysFromTap")).toInt() == 7; }));
    EXPECT_EQ(snapshot().value(QStringLiteral("rewriteCount")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, OndrelKeyboardOnlyTheLayout,
                         ::testing::Values(OnlyTheLayoutRow{"ReturnEndsTheWord", true, "ghbdtn\n", "ghbdtn"},
                                           OnlyTheLayoutRow{"TypoFixOff", false, "ghbdtn ", "ghbdtn "}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(OndrelKeyboard, WithoutInputMonitoringNothingIsSeenUntilItIsGranted)
{
    startAutoSwitch(true, false);
    ASSERT_FALSE(HasFailure());
    startTextField();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(typeOnDesktop(QStringLiteral("ghbdtn ")));
    ASSERT_TRUE(waitForFixtureText(QStringLiteral("ghbdtn ")));
    QJsonObject s = freshSnapshot();
    EXPECT_EQ(s.value(QStringLiteral("keysFromTap")).toInt(), 0);
    EXPECT_EQ(group(), 0);

    // Granted: Ondrel looks again every second and then sees the next word.
    ASSERT_TRUE(answerPermission(QStringLiteral("inputMonitoring"), true));
    bool switched = false;
    for (int attempt = 0; attempt < 5 && !switched; ++attempt) {
        ASSERT_TRUE(typeOnDesktop(QStringLiteral("ghbdtn ")));
        switched = windows().waitUntil([&] { return group() == 1; }, 3s);
    }
    EXPECT_TRUE(switched);
}

TEST_F(OndrelKeyboard, TheLayoutShortcutSwitchesTheKeyboardAndTheNotchShowsTheLayout)
{
    setLayouts();
    ASSERT_EQ(group(), 0);
    ASSERT_TRUE(armShortcutSnapshot());
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    // The tray icon comes before the keyboard's launch step: a chord pressed then is lost.
    ASSERT_TRUE(waitForShortcut(QStringLiteral("keyboard.cycleLayout")));

    ASSERT_TRUE(pressLayoutShortcut(1));
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() > 250; })) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("ru"));
    // The glance goes after a moment; the next press brings English back.
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() < 250; }));
    ASSERT_TRUE(pressLayoutShortcut(0));
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() > 250; }));
    saveScreenshot(QStringLiteral("en"));
}

// Another program switches the layout: the first press of the layout
// shortcut after it goes on from the layout the keyboard has, whether Ondrel
// switched last or not. (The test's keys are pressed by their places, so
// pressing them switches nothing by itself.)
TEST_F(OndrelKeyboard, TheLayoutShortcutSwitchesAtItsFirstPressAfterASwitchElsewhere)
{
    setLayouts();
    ASSERT_TRUE(armShortcutSnapshot());
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForShortcut(QStringLiteral("keyboard.cycleLayout")));

    ASSERT_TRUE(switchElsewhere(1));
    ASSERT_TRUE(pressLayoutShortcut(0)) << "the first press after Russian was chosen elsewhere did nothing";
    ASSERT_TRUE(pressLayoutShortcut(1));
    ASSERT_TRUE(switchElsewhere(0));
    ASSERT_TRUE(pressLayoutShortcut(1)) << "the first press after English was chosen elsewhere did nothing";
}

TEST_F(OndrelKeyboard, AWordTypedOnTheWrongLayoutIsRetypedAndTheLayoutSwitched)
{
    setLayouts();
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestAutoSwitchControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.enabled"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.typofix.enabled"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    ASSERT_TRUE(answerPermission(QStringLiteral("inputMonitoring"), true));
    QFile::remove(snapshotPath(QStringLiteral("autoswitch")));
    installTextFieldEntry();
    ASSERT_FALSE(HasFailure());
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("enabled")).toBool(); }));
    startTextField();
    ASSERT_FALSE(HasFailure());

    ASSERT_TRUE(typeOnDesktop(QStringLiteral("ghbdtn ")));
    EXPECT_TRUE(waitForFixtureText(QStringLiteral("привет "))) << desktop().logsPath().toStdString();
    EXPECT_TRUE(waitForGroup(1));
    // Only the person's seven keys were seen, not Ondrel's own typing (a
    // command that changes nothing writes the snapshot).
    ASSERT_TRUE(sendCommand(QStringLiteral("setTypoFixEnabled"), QStringLiteral("value"), QStringLiteral("true")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("rewriteCount")).toInt() == 1; }));
    EXPECT_EQ(snapshot().value(QStringLiteral("keysFromTap")).toInt(), 7);

    // Alt+Backspace right after switches back (the field deletes a word, as it always does).
    ASSERT_TRUE(input().pressChord(QStringLiteral("alt+BackSpace")));
    EXPECT_TRUE(waitForGroup(0));
    // The switch back shows as the glance; once that has gone, the second
    // since the last automatic switch has passed too.
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() > 250; }));
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() < 250; }));
    ASSERT_TRUE(sendCommand(QStringLiteral("reset")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("keysFromTap")).toInt() == 0; }));

    // The channel's own typing: rewritten and counted, no key from the tap.
    ASSERT_TRUE(sendCommand(QStringLiteral("type"), QStringLiteral("text"), QStringLiteral("ghbdtn ")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("rewriteCount")).toInt() == 1; }));
    const QJsonObject s = snapshot();
    EXPECT_EQ(s.value(QStringLiteral("lastBackspaces")).toInt(), 7);
    EXPECT_EQ(s.value(QStringLiteral("lastInsert")).toString(), QStringLiteral("привет "));
    EXPECT_EQ(s.value(QStringLiteral("keysFromTap")).toInt(), 0);
}

TEST_F(OndrelKeyboard, InAProgramWithoutADesktopEntryOnlyTheLayoutSwitches)
{
    setLayouts();
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestAutoSwitchControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.enabled"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.autoswitch.typofix.enabled"), QStringLiteral("-bool"),
                             QStringLiteral("true")));
    ASSERT_TRUE(answerPermission(QStringLiteral("accessibility"), true));
    ASSERT_TRUE(answerPermission(QStringLiteral("inputMonitoring"), true));
    QFile::remove(snapshotPath(QStringLiteral("autoswitch")));
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("enabled")).toBool(); }));
    startTextField();
    ASSERT_FALSE(HasFailure());

    // Typed text may go somewhere unknown: the word stays as typed, the layout switches.
    ASSERT_TRUE(typeOnDesktop(QStringLiteral("ghbdtn ")));
    ASSERT_TRUE(waitForGroup(1));
    ASSERT_TRUE(sendCommand(QStringLiteral("setTypoFixEnabled"), QStringLiteral("value"), QStringLiteral("true")));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value(QStringLiteral("keysFromTap")).toInt() == 7; }));
    EXPECT_EQ(snapshot().value(QStringLiteral("rewriteCount")).toInt(), 0);
    EXPECT_TRUE(waitForFixtureText(QStringLiteral("ghbdtn ")));
}

// A manual switch starts a second in which no word is judged: a wrong-layout
// word typed at once stays as typed; the same word after that second is
// retyped. Ondrel reads the keys in order, so the second word's rewrite also
// shows the first was read and left alone.
TEST_F(OndrelKeyboard, AWordWithinASecondOfAManualSwitchStaysAsTyped)
{
    ASSERT_TRUE(armShortcutSnapshot());
    const pid_t pid = startAutoSwitch(true, true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForShortcut(QStringLiteral("keyboard.cycleLayout")));
    startTextField();
    ASSERT_FALSE(HasFailure());

    // To Russian and back: the second switch is the one the word follows.
    ASSERT_TRUE(pressLayoutShortcut(1));
    ASSERT_TRUE(pressLayoutShortcut(0));
    ASSERT_TRUE(pressKeys(wrongLayoutWord()));
    ASSERT_TRUE(waitForFixtureText(QStringLiteral("ghbdtn "))) << desktop().logsPath().toStdString();

    // The switch's glance lasts longer than the quiet second.
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() > 250; }));
    ASSERT_TRUE(waitForNotch(pid, [](const QRect &g) { return g.width() < 250; }));
    ASSERT_TRUE(pressKeys(wrongLayoutWord()));
    EXPECT_TRUE(waitForFixtureText(QStringLiteral("ghbdtn привет "))) << desktop().logsPath().toStdString();
    EXPECT_TRUE(waitForGroup(1));
    EXPECT_EQ(freshSnapshot().value(QStringLiteral("rewriteCount")).toInt(), 1);
}

// A terminal is left alone: its keys are seen, and nothing is switched or retyped.
TEST_F(OndrelKeyboard, InATerminalNothingIsSwitchedOrRetyped)
{
    startAutoSwitch(true, true);
    ASSERT_FALSE(HasFailure());
    QString error;
    auto terminal = desktop().startProgram(QStringLiteral("xterm"), {QStringLiteral("-e"), QStringLiteral("cat")},
                                           QStringLiteral("xterm"), {}, &error);
    ASSERT_TRUE(terminal) << error.toStdString();
    const pid_t terminalPid = terminal->pid();
    const auto window = windows().waitForWindow(
        [terminalPid](const WindowInfo &w) { return w.pid == terminalPid && w.isViewable; }, deadline);
    ASSERT_TRUE(window) << windows().describeAll().toStdString();
    input().clickAt(window->geometry.center());
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*window); }, deadline));
    ASSERT_TRUE(sendCommand(QStringLiteral("reset")));
    ASSERT_TRUE(waitForKeysFromTap(0));

    ASSERT_TRUE(pressKeys(wrongLayoutWord()));
    // Once the seven keys are counted the space has been judged.
    ASSERT_TRUE(waitForKeysFromTap(7));
    EXPECT_EQ(group(), 0);
    EXPECT_EQ(snapshot().value(QStringLiteral("rewriteCount")).toInt(), 0);
}

// The Keyboard tab as a person uses it: both layouts listed with the current
// one marked, Switch moving to the next, and a newly recorded shortcut stored
// and switching at once. The chord pressed to record it switches nothing, even
// when Ondrel's key listener reads that press only after the chord has become
// the shortcut (as it did under load): otherwise the next press would switch
// back to where the layout was.
TEST_F(OndrelKeyboard, TheTabListsTheLayoutsSwitchesAndTakesANewShortcutAtOnce)
{
    setLayouts();
    ASSERT_TRUE(armShortcutSnapshot());
    AccessibilityBus bus(desktop(), true);
    ASSERT_TRUE(bus.isRunning()) << bus.failure().toStdString();
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForShortcut(QStringLiteral("keyboard.cycleLayout")));
    AccessibleTree tree(bus.address(), pid);

    // The panel, on its ninth tab: Overview, Focus, Notes, Dictation, Clipboard, Media, Audio, Shelf, Keyboard.
    const auto notch = waitForNotch(pid, [](const QRect &) { return true; });
    ASSERT_TRUE(notch);
    ASSERT_TRUE(input().clickAt(notch->geometry.center()));
    ASSERT_TRUE(windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Control_L+9")));
    const auto switchButton = tree.waitFor(QStringLiteral("Switch keyboard layout"), deadline);
    ASSERT_TRUE(switchButton) << "the Keyboard tab did not open";

    // A row is spoken as selected when its layout is the current one.
    const auto selected = [&](const QString &layout) {
        const auto row = tree.find(layout);
        return row && tree.hasState(*row, AccessibleTree::selectedState);
    };
    ASSERT_TRUE(tree.waitFor(QStringLiteral("English (US)"), deadline));
    ASSERT_TRUE(tree.waitFor(QStringLiteral("Russian"), deadline));
    EXPECT_TRUE(selected(QStringLiteral("English (US)")));
    EXPECT_FALSE(selected(QStringLiteral("Russian")));
    saveScreenshot(QStringLiteral("tab-english"));

    ASSERT_TRUE(tree.doAction(*switchButton, QStringLiteral("Press")));
    ASSERT_TRUE(waitForGroup(1));
    EXPECT_TRUE(windows().waitUntil([&] { return selected(QStringLiteral("Russian")); }, deadline));
    EXPECT_FALSE(selected(QStringLiteral("English (US)")));

    // Recorded with the pointer and the keys, as a person does.
    const auto chip = tree.waitFor(QStringLiteral("Layout shortcut: "), deadline);
    ASSERT_TRUE(chip);
    const std::optional<QRect> chipPlace = tree.extents(*chip);
    ASSERT_TRUE(chipPlace && !chipPlace->isEmpty());
    ASSERT_TRUE(input().clickAt(chipPlace->center()));
    ASSERT_TRUE(tree.waitFor(QStringLiteral("Listening for a new layout shortcut"), deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+k")));
    ASSERT_TRUE(waitForLineInFile(
        snapshotPath(QStringLiteral("shortcuts")),
        [](const QString &line) { return line.contains(QStringLiteral("Ctrl+Alt+K")); },
        deadline));
    const auto storedKeyCode = [&] {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QJsonObject value =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("ferrick.keyboard.hotkey.keyCode")).toObject();
        return value.isEmpty() ? -1 : value.begin().value().toInt(-1);
    };
    EXPECT_TRUE(windows().waitUntil([&] { return storedKeyCode() == 40; }, deadline)) << "K's key code is not stored";
    QString chipName;
    EXPECT_TRUE(tree.waitFor(QStringLiteral("Layout shortcut: "), deadline, {}, &chipName));
    EXPECT_TRUE(chipName.contains(QStringLiteral("K"))) << "the chip says: " << chipName.toStdString();
    EXPECT_TRUE(selected(QStringLiteral("Russian"))) << "the chord pressed to be recorded switched the layout";
    saveScreenshot(QStringLiteral("tab-recorded"));

    // The new chord switches at once, the group and the tab's mark with it.
    ASSERT_TRUE(pressLayoutShortcutChord(QStringLiteral("ctrl+alt+k"), 0));
    EXPECT_TRUE(windows().waitUntil([&] { return selected(QStringLiteral("English (US)")); }, deadline));
}

} // namespace ferrick::e2e
