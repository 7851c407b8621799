// Dictation in the running Ondrel, driven as a person would: the dictation
// shortcut (Ctrl+Alt+D) starts a recording from a private sound server whose
// microphone hears spoken words, the compact glance shows the recording, the
// shortcut again stops it, and the recognised words (the generated model
// always hears "hello world") land in the text field that has the keyboard.
// Without a model the shortcut opens the dictation tab and records nothing.
// With the history on, the dictation tab lists what was dictated and a click
// on its row copies it; on a history file that cannot be written "Clear all"
// keeps the rows and says why. Kept recordings beyond the usual five survive
// the start, and the tab says so.
// Around a recording a playing media player is paused and resumed; when a
// meeting began during the recording, call mode resumes it at the meeting's
// end instead. A paste that cannot be checked says so and stays recoverable
// from the status menu; a field focused before Ondrel started is found and
// its paste checked. A dictation started while the notch still shows the
// notice of the last one ("Unconfirmed — see tray menu") shows its recording
// line at once.
#include "AccessibilityBus.h"
#include "AccessibleTree.h"
#include "CalendarSeed.h"
#include "Platform/EnvironmentGuard.h"
#include "TargetPaths.h"
#include "FileWait.h"
#include "PlayerFixtures.h"
#include "PrivateDesktopTest.h"
#include "ScreenText.h"
#include "SettingsPageDriver.h"
#include "SpeechCase.h"
#include "WhisperTestModel.h"

#include "Platform/fake/ReadOnlyDatabaseFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

/// Where on screen the object whose spoken name starts with `namePrefix` lies,
/// found by walking the accessibility tree as a screen reader does; none when
/// there is no such object.
std::optional<QRect> findAccessible(AccessibleTree &tree, const QString &namePrefix)
{
    const std::optional<AccessibleRef> found = tree.find(namePrefix);
    return found ? tree.extents(*found) : std::nullopt;
}

constexpr auto deadline = 60s;

/// A recording of a failed dictation as the spool keeps it: the 44-byte header
/// of 16 kHz mono 16-bit audio, `frames` frames of a low hum, last written
/// `secondsAgo` ago, owner-only.
bool writeSpoolRecording(const QString &path, quint32 frames, double secondsAgo)
{
    QByteArray header;
    const auto u32 = [&header](quint32 v) {
        for (int i = 0; i < 4; ++i)
            header.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [&header](quint16 v) {
        header.append(char(v & 0xff));
        header.append(char(v >> 8));
    };
    header.append("RIFF");
    u32(36 + frames * 2);
    header.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(16000);
    u32(32000);
    u16(2);
    u16(16);
    header.append("data");
    u32(frames * 2);
    QByteArray samples(qsizetype(frames) * 2, '\0');
    for (quint32 i = 0; i < frames; ++i)
        samples[qsizetype(i) * 2 + 1] = char((i / 40) % 2 ? 0x08 : 0xf8);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(header + samples) != header.size() + samples.size())
        return false;
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QDateTime when = QDateTime::currentDateTimeUtc().addMSecs(qint64(-secondsAgo * 1000));
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

using OndrelDictationBase = SpeechCase<PrivateDesktopTest>;

class OndrelDictation : public OndrelDictationBase
{
protected:
    void SetUp() override { setUpSpokenCase(false); }

    pid_t startOndrelAndWait(QMap<QString, QString> environment = {}) { return startSpeakingOndrel(environment); }

    /// The paste fixture ("--editor" or "--terminal"), with the keyboard.
    void startFixture(const QString &mode, const QMap<QString, QString> &environment = {})
    {
        QString error;
        m_editor = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {mode},
                                          QStringLiteral("paste-fixture"), environment, &error);
        ASSERT_TRUE(m_editor) << error.toStdString();
        const pid_t pid = m_editor->pid();
        const auto window =
            windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline);
        ASSERT_TRUE(window) << windows().describeAll().toStdString();
        m_editorWindow = *window;
        input().clickAt(window->geometry.center());
        ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_editorWindow); }, deadline));
    }

    QString sttStatus()
    {
        return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString();
    }

    bool waitForStatus(const QString &status)
    {
        return windows().waitUntil([&] { return sttStatus() == status; }, deadline);
    }

    int spooledRecordings()
    {
        return int(QDir(desktop().ondrelDataDirectory() + QStringLiteral("/Unfinished dictations"))
                       .entryList({QStringLiteral("*.wav")}, QDir::Files)
                       .size());
    }

    /// Copies `text` in another program, as the person's own clipboard.
    void copyElsewhere(const QString &text)
    {
        const QString content = desktop().rootPath() + QStringLiteral("/copied");
        QFile file(content);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();
        QString error;
        m_copier = desktop().startProgram(QStringLiteral("xclip"),
                                          {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                           QStringLiteral("clipboard"), QStringLiteral("-t"),
                                           QStringLiteral("UTF8_STRING"), QStringLiteral("-i"), content},
                                          QStringLiteral("xclip"), {}, &error);
        ASSERT_TRUE(m_copier) << error.toStdString();
        ASSERT_TRUE(windows().waitUntil([&] { return clipboardText() == text; }, deadline));
    }

    /// Dictates the spoken words with the shortcut into the fixture that has
    /// the keyboard; the fixture's text once the words landed.
    QString dictate()
    {
        EXPECT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
        EXPECT_TRUE(waitForStatus(QStringLiteral("recording")));
        // Twice: a microphone that starts silent is restarted once, and the
        // words played meanwhile are not heard.
        EXPECT_TRUE(m_pulse.play(m_speech));
        EXPECT_TRUE(m_pulse.play(m_speech));
        EXPECT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
        const auto landed = waitForLineInFile(
            fixtureOutput(),
            [](const QString &line) {
                return line.startsWith(QStringLiteral("text "))
                    && line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive);
            },
            deadline);
        EXPECT_TRUE(landed) << readFileLines(fixtureOutput()).join(u'|').toStdString();
        EXPECT_TRUE(waitForStatus(QStringLiteral("idle")));
        return landed ? landed->mid(5) : QString();
    }

    QString fixtureOutput() { return desktop().logsPath() + QStringLiteral("/paste-fixture.out"); }

    /// Waits for a line of Ondrel's log that contains `text`.
    bool waitForLog(const QString &text)
    {
        const auto line = waitForLineInFile(
            m_ondrel->standardErrorPath(), [&](const QString &l) { return l.contains(text); }, deadline);
        return line.has_value();
    }

    /// A media player on the desktop's session bus, once its name is there.
    std::unique_ptr<SpawnedProgram> startPlayer(const QString &name, const QStringList &more = {})
    {
        return startMediaPlayer(desktop(), name, more, deadline);
    }
    QString playerOutput(const QString &name) { return e2e::playerOutput(desktop(), name); }

    /// Starts Ondrel without a model, readable as a screen reader reads it, and
    /// opens the Dictation tab with the dictation shortcut (without a model it
    /// opens the tab). The accessibility connection stays open for the case.
    /// Starts the accessibility bus for the case; skips it without the bus's program.
    void startAccessibilityBus()
    {
        m_bus = std::make_unique<AccessibilityBus>(desktop(), true);
        if (m_bus->lacksProgram())
            GTEST_SKIP() << m_bus->failure().toStdString();
        ASSERT_TRUE(m_bus->isRunning()) << m_bus->failure().toStdString();
    }

    void openTheDictationTabReadably(const std::function<void()> &beforeOpening = {})
    {
        // Without a model (the key may never have been written).
        runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                     {QStringLiteral("delete"), QStringLiteral("FKTestSTTModelPath")});
        QFile::remove(snapshotPath(QStringLiteral("stt")));
        m_pid = startOndrelAndWait({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
        if (beforeOpening)
            beforeOpening();
        // The shortcut is installed by a launch step that can come after the
        // status is first written: a press before it is lost, so press again
        // while no panel came.
        const pid_t pid = m_pid;
        const auto isPanel = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; };
        const auto end = std::chrono::steady_clock::now() + deadline;
        bool opened = false;
        while (!opened && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
            opened = windows().waitForWindow(isPanel, 10s).has_value();
        }
        ASSERT_TRUE(opened) << windows().describeAll().toStdString();
        m_a11y = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
        ASSERT_TRUE(m_a11y->isConnected());
    }

    /// Where the tab's object whose spoken name starts with `prefix` lies, once
    /// two readings in a row agree (the panel grows into place).
    std::optional<QRect> waitForAccessible(const QString &prefix)
    {
        std::optional<QRect> found;
        const bool settled = windows().waitUntil(
            [&] {
                const std::optional<QRect> before = found;
                found = findAccessible(*m_a11y, prefix);
                return found && !found->isEmpty() && found == before;
            },
            deadline);
        return settled ? found : std::nullopt;
    }

    /// One dictation into the editor with the history on, then Ondrel quits.
    void dictateOnceWithHistoryOn()
    {
        ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.stt.keepsHistory"), QStringLiteral("-bool"),
                                 QStringLiteral("true")));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                                 whispertest::modelPath()));
        startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
        startFixture(QStringLiteral("--editor"));
        dictate();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(m_ondrel->terminate());
        ASSERT_TRUE(m_ondrel->waitForExit(deadline));
    }

    /// Starts Ondrel with the generated model, readable as a screen reader
    /// reads it, and shows the Dictation tab.
    void openTheDictationTabWithAModel()
    {
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                                 whispertest::modelPath()));
        ASSERT_NO_FATAL_FAILURE(startAccessibilityBus());
        m_pid = startOndrelAndWait({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
        m_a11y = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
        ASSERT_TRUE(m_a11y->isConnected());
        showTheDictationTab();
    }

    /// Opens the hub with a click on the notch and shows the Dictation tab,
    /// once its page is built.
    void showTheDictationTab()
    {
        const pid_t pid = m_pid;
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4; }, deadline);
        ASSERT_TRUE(notch) << windows().describeAll().toStdString();
        const auto isPanel = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; };
        if (!windows().waitForWindow(isPanel, 0s))
            ASSERT_TRUE(windows().waitUntil(
                [&] { return input().clickAt(notch->geometry.center()) && windows().waitForWindow(isPanel, 5s).has_value(); },
                deadline))
                << windows().describeAll().toStdString();
        ASSERT_TRUE(pressNamed(QStringLiteral("Dictation"))) << "no Dictation tab";
        ASSERT_TRUE(m_a11y->waitForNamed(QStringLiteral("Dictation trigger"), deadline)) << "the page did not show";
    }

    /// Presses the control a screen reader names exactly `name`.
    bool pressNamed(const QString &name)
    {
        return windows().waitUntil(
            [&] {
                const std::optional<AccessibleRef> control = m_a11y->find(name, [&](const AccessibleRef &ref) {
                    return m_a11y->name(ref) == name && m_a11y->isPressable(ref);
                });
                return control && m_a11y->doAction(*control, QStringLiteral("Press"));
            },
            deadline);
    }

    /// Opens the page's menu a screen reader names `title` and picks the
    /// option `times` presses of `key` reach; false when a step failed.
    bool pick(const QString &title, const QString &key, int times)
    {
        if (!pressNamed(title))
            return false;
        const std::optional<WindowInfo> menu = windows().waitForPopupMenu(m_pid, deadline);
        if (!menu || !walkMenu(*menu, key, times))
            return false;
        saveScreenshot(QStringLiteral("menu ") + title);
        return input().pressChord(QStringLiteral("Return"))
            && windows().waitForNoWindow([&](const WindowInfo &w) { return w.id == menu->id && w.isViewable; },
                                         deadline);
    }

    /// A stored dictation preference as its text ("" when none is stored).
    QString storedString(const QString &key)
    {
        QFile file(desktop().configHome() + QStringLiteral("/Ferrick/app.ferrick.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(key).toObject().value(QStringLiteral("string")).toString();
    }

    void TearDown() override
    {
        m_a11y.reset();
        m_bus.reset();
        OndrelDictationBase::TearDown();
    }

    pid_t m_pid = 0;
    std::unique_ptr<AccessibilityBus> m_bus;
    std::unique_ptr<AccessibleTree> m_a11y;
    std::unique_ptr<SpawnedProgram> m_copier;
    std::unique_ptr<SpawnedProgram> m_editor;
    WindowInfo m_editorWindow;
};

} // namespace

/// An editor pastes the clipboard on Shift+Insert, a terminal the primary selection.
class OndrelDictationInto : public OndrelDictation, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(OndrelDictationInto, TheShortcutRecordsAndTheRecognisedWordsLandInTheTextField)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    startFixture(QStringLiteral("--") + QString::fromLatin1(GetParam()));
    copyElsewhere(QStringLiteral("the person's own copy"));
    ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_editorWindow); }, deadline));

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    saveScreenshot(QStringLiteral("recording-glance"));
    // Twice: a microphone that starts silent is restarted once, and the words
    // played meanwhile are not heard.
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(m_pulse.play(m_speech));

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    const QString output = desktop().logsPath() + QStringLiteral("/paste-fixture.out");
    const auto landed = waitForLineInFile(
        output,
        [](const QString &line) {
            return line.startsWith(QStringLiteral("text ")) && line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive);
        },
        deadline);
    ASSERT_TRUE(landed) << readFileLines(output).join(u'|').toStdString();
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    saveScreenshot(QStringLiteral("delivered"));
    // The person's clipboard comes back once the paste is done.
    EXPECT_TRUE(windows().waitUntil([this] { return clipboardText() == QStringLiteral("the person's own copy"); },
                                    deadline))
        << clipboardText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OndrelDictationInto, ::testing::Values("editor", "terminal"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(OndrelDictation, WithoutAModelTheShortcutOpensTheDictationTabAndRecordsNothing)
{
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));

    // The shortcut is installed by a launch step that can come after the status
    // is first written: a press before it is lost, so press again while no panel came.
    const auto isPanel = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; };
    std::optional<WindowInfo> panel;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!panel && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
        panel = windows().waitForWindow(isPanel, 10s);
    }
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("pick-a-model"));
    EXPECT_EQ(sttStatus(), QStringLiteral("idle"));
    EXPECT_EQ(spooledRecordings(), 0);
}

TEST_F(OndrelDictation, WithHistoryOnTheDictationTabListsTheTextAndAClickCopiesIt)
{
    startAccessibilityBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    dictateOnceWithHistoryOn();
    ASSERT_FALSE(HasFailure());

    // Next time, without a model, the shortcut opens the Dictation tab, which
    // lists the history kept on disk; the panel is read as a screen reader would.
    openTheDictationTabReadably([this] { copyElsewhere(QStringLiteral("something else")); });
    ASSERT_FALSE(HasFailure());
    const std::optional<QRect> row = waitForAccessible(QStringLiteral("Copy this dictation. "));
    ASSERT_TRUE(row) << "no history row in the Dictation tab";
    saveScreenshot(QStringLiteral("dictation-tab-history"));

    input().clickAt(row->center());
    EXPECT_TRUE(windows().waitUntil(
        [this] { return clipboardText().contains(QStringLiteral("hello world"), Qt::CaseInsensitive); }, deadline))
        << clipboardText().toStdString();
    // The row has been repainted with its mark once two looks at it agree.
    QImage previous;
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            const QImage now = windows().grab(*row);
            return !std::exchange(previous, now).isNull() && differingPixels(previous, now) == 0;
        },
        deadline));
    saveScreenshot(QStringLiteral("dictation-tab-copied"));
}

// A history file that cannot be written (SQLite refuses every write to it):
// "Clear all" erases nothing, so the row stays listed and the tab says why,
// and the row is still there the next time the tab reads the file.
TEST_F(OndrelDictation, ClearAllOnAReadOnlyHistoryKeepsTheRowsAndSaysWhy)
{
    startAccessibilityBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    dictateOnceWithHistoryOn();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(platform::testsupport::makeDatabaseReadOnly(desktop().ondrelDataDirectory()
                                                        + QStringLiteral("/dictations.db")));

    openTheDictationTabReadably();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForAccessible(QStringLiteral("Copy this dictation. "))) << "no history row in the Dictation tab";
    const std::optional<QRect> clearAll = waitForAccessible(QStringLiteral("Clear the whole dictation history"));
    ASSERT_TRUE(clearAll) << "no Clear all in the Dictation tab's header";
    saveScreenshot(QStringLiteral("dictation-tab-clear-all"));
    input().clickAt(clearAll->center());

    EXPECT_TRUE(waitForAccessible(QStringLiteral("Nothing was erased: the history file is read-only.")))
        << "the tab does not say why nothing was erased";
    EXPECT_TRUE(findAccessible(*m_a11y, QStringLiteral("Copy this dictation. "))) << "the row left the list";
    EXPECT_FALSE(findAccessible(*m_a11y, QStringLiteral("Nothing dictated yet.")));
    saveScreenshot(QStringLiteral("dictation-tab-nothing-erased"));
    EXPECT_TRUE(waitForLog(QStringLiteral("the dictation history could not be erased: the history file is read-only")));
}

// With the keyboard and a screen reader: Space on a history row copies it,
// and the row stays the object the screen reader is on (its place is not
// thrown away by the redraw that shows the mark, nor by the one that clears
// it); Space on "Clear all" leaves the focus on a control of the tab.
TEST_F(OndrelDictation, SpaceOnAHistoryRowKeepsTheScreenReadersPlaceOnThatRow)
{
    startAccessibilityBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    dictateOnceWithHistoryOn();
    ASSERT_FALSE(HasFailure());
    runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                 {QStringLiteral("delete"), QStringLiteral("FKTestSTTModelPath")});
    m_pid = startOndrelAndWait({{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
    ASSERT_FALSE(HasFailure());
    m_a11y = std::make_unique<AccessibleTree>(m_bus->address(), m_pid);
    copyElsewhere(QStringLiteral("something else"));

    // The hub opened from the keyboard has the keyboard; the Dictation tab is chosen.
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), m_pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    ASSERT_TRUE(pressNamed(QStringLiteral("Dictation")));
    const std::optional<AccessibleRef> row = m_a11y->waitFor(
        QStringLiteral("Copy this dictation. "), deadline, [&](const AccessibleRef &ref) { return m_a11y->isPressable(ref); });
    ASSERT_TRUE(row) << "no history row in the Dictation tab";
    const auto focused = [&] {
        return m_a11y->find(QString(), [&](const AccessibleRef &ref) {
            return m_a11y->hasState(ref, AccessibleTree::focusedState);
        });
    };
    const auto focusedName = [&] {
        const std::optional<AccessibleRef> ref = focused();
        return ref ? m_a11y->name(*ref) : QStringLiteral("(nothing)");
    };
    ASSERT_TRUE(m_a11y->doAction(*row, QStringLiteral("SetFocus")));
    ASSERT_TRUE(windows().waitUntil([&] { return focused() == row; }, deadline)) << focusedName().toStdString();
    ASSERT_TRUE(windows().waitForInputFocus(*panel, deadline));

    // The row as it reads before the copy, once two looks at it agree.
    const std::optional<QRect> place = m_a11y->extents(*row);
    ASSERT_TRUE(place);
    QImage before;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const QImage now = windows().grab(*place);
            return !std::exchange(before, now).isNull() && differingPixels(before, now) == 0;
        },
        deadline));

    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(windows().waitUntil(
        [this] { return clipboardText().contains(QStringLiteral("hello world"), Qt::CaseInsensitive); }, deadline))
        << clipboardText().toStdString();
    EXPECT_EQ(focused(), row) << "the focus is on \"" << focusedName().toStdString() << "\", not the row pressed";
    // The mark shows, then clears after a moment: the row reads as before,
    // and it is still the object the screen reader is on.
    EXPECT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*place), before) > 0; }, deadline))
        << "no copied mark";
    saveScreenshot(QStringLiteral("dictation-tab-copied-with-space"));
    EXPECT_TRUE(windows().waitUntil([&] { return differingPixels(windows().grab(*place), before) == 0; }, deadline))
        << "the mark stayed";
    EXPECT_EQ(focused(), row) << "the focus is on \"" << focusedName().toStdString() << "\", not the row pressed";

    // "Clear all" takes the rows and itself away: the focus stays in the tab.
    const std::optional<AccessibleRef> clearAll = m_a11y->waitForNamed(
        QStringLiteral("Clear the whole dictation history"), deadline,
        [&](const AccessibleRef &ref) { return m_a11y->isPressable(ref); });
    ASSERT_TRUE(clearAll);
    ASSERT_TRUE(m_a11y->doAction(*clearAll, QStringLiteral("SetFocus")));
    ASSERT_TRUE(windows().waitUntil([&] { return focused() == clearAll; }, deadline)) << focusedName().toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("space")));
    EXPECT_TRUE(waitForAccessible(QStringLiteral("Nothing dictated yet."))) << "the history was not cleared";
    EXPECT_TRUE(windows().waitUntil([&] { return focusedName() == QStringLiteral("Transcribe an audio file"); },
                                    deadline))
        << "the focus is on \"" << focusedName().toStdString() << "\"";
    saveScreenshot(QStringLiteral("dictation-tab-cleared-with-space"));
}

// Seven recordings of failed dictations wait in the spool (five is the usual
// most): all of them survive the start and the opening of the tab, and the
// tab says there are more than usual and that none goes for that.
TEST_F(OndrelDictation, KeptRecordingsBeyondFiveSurviveAndTheTabSaysSo)
{
    startAccessibilityBus();
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString spool = desktop().ondrelDataDirectory() + QStringLiteral("/Unfinished dictations");
    ASSERT_TRUE(QDir().mkpath(spool));
    QStringList kept;
    for (int i = 0; i < 7; ++i) {
        kept << spool + QStringLiteral("/dictation-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                + QStringLiteral(".wav");
        ASSERT_TRUE(writeSpoolRecording(kept.last(), 16000 * (i + 1), 120.0 * (7 - i))) << kept.last().toStdString();
    }

    openTheDictationTabReadably();
    ASSERT_FALSE(HasFailure());
    const QString sttSnapshot = snapshotPath(QStringLiteral("stt"));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return readJsonObject(sttSnapshot).value(QStringLiteral("recoveredRecordings")).toInt() == 7; },
        deadline));
    EXPECT_TRUE(waitForAccessible(QStringLiteral("7 recordings are kept, more than the usual 5; none is deleted for "
                                                 "that.")))
        << "the tab does not say that more than five are kept";
    saveScreenshot(QStringLiteral("dictation-tab-seven-kept"));
    for (const QString &path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("7 kept recordings, more than the usual 5")));
}

TEST_F(OndrelDictation, APlayingPlayerIsPausedWhileRecordingAndResumedAfterAPausedOneIsLeftAlone)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.stt.pausesMedia"), QStringLiteral("-bool"), QStringLiteral("true")));
    const auto playing = startPlayer(QStringLiteral("playing"));
    const auto pausedByPerson = startPlayer(QStringLiteral("pausedbyperson"), {QStringLiteral("--paused")});
    ASSERT_FALSE(HasFailure());
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    startFixture(QStringLiteral("--editor"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    const auto isLine = [](const QString &expected) { return [expected](const QString &line) { return line == expected; }; };
    EXPECT_TRUE(waitForLineInFile(playerOutput(QStringLiteral("playing")), isLine(QStringLiteral("status Paused")),
                                  deadline))
        << readFileLines(playerOutput(QStringLiteral("playing"))).join(u'|').toStdString();
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));

    // Resumed once the recording stopped, and only the player the dictation paused.
    const QString playingOutput = playerOutput(QStringLiteral("playing"));
    EXPECT_TRUE(windows().waitUntil([&] { return readFileLines(playingOutput).size() >= 6; }, deadline));
    EXPECT_EQ(readFileLines(playingOutput),
              (QStringList{QStringLiteral("status Playing"), QStringLiteral("ready"), QStringLiteral("call Pause"),
                           QStringLiteral("status Paused"), QStringLiteral("call Play"), QStringLiteral("status Playing")}));
    EXPECT_EQ(readFileLines(playerOutput(QStringLiteral("pausedbyperson"))),
              (QStringList{QStringLiteral("status Paused"), QStringLiteral("ready")}));
    EXPECT_TRUE(waitForLineInFile(
        fixtureOutput(), [](const QString &line) { return line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive); },
        deadline));
    EXPECT_TRUE(waitForStatus(QStringLiteral("idle")));
}

TEST_F(OndrelDictation, APlayerPausedByADictationThatEndsMidCallResumesWhenTheCallEnds)
{
    // The meeting is seeded two hours ahead, on today.
    testsupport::EnvironmentGuard zone;
    CalendarSeed::keepMorning(zone);
    const QDateTime now = QDateTime::currentDateTime();
    if (now.time() > QTime(21, 0))
        GTEST_SKIP() << "the seeded meeting would fall on another day";
    // A meeting with a link later today; the case moves it so that it begins
    // during the recording and ends after it.
    ASSERT_TRUE(CalendarSeed::write(desktop(), QStringLiteral("work"), QStringLiteral("Work"),
                                    CalendarSeed::vevent(QStringLiteral("sync-1"), QStringLiteral("Sync"),
                                                         now.addSecs(2 * 3600), 10,
                                                         QStringLiteral("DESCRIPTION:https://meet.google.com/abc-defg-hij\r\n"))));
    ASSERT_TRUE(answerPermission(QStringLiteral("calendar"), true));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestCalendarControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.calendar.callMode"), QStringLiteral("-bool"), QStringLiteral("true")));
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    ASSERT_TRUE(writeDefault(QStringLiteral("ferrick.stt.pausesMedia"), QStringLiteral("-bool"), QStringLiteral("true")));
    const QString calendarOutcome = snapshotPath(QStringLiteral("calendar"));
    QFile::remove(calendarOutcome);
    // With a track: the media controller that call mode resumes through
    // commands only a player that shows one.
    const auto player = startPlayer(QStringLiteral("callfixture"), {QStringLiteral("--title"), QStringLiteral("Song"),
                                                                    QStringLiteral("--length"), QStringLiteral("600")});
    ASSERT_FALSE(HasFailure());
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    startFixture(QStringLiteral("--editor"));

    // A calendar test-channel command and the state it answers.
    auto calendar = [&](const QList<std::pair<QString, QString>> &entries) {
        QFile::remove(calendarOutcome);
        EXPECT_TRUE(sendTestCommand(QStringLiteral("calendar"), entries));
        const QString cmd = entries.first().second;
        const auto outcome = waitForJsonObject(
            calendarOutcome, [&](const QJsonObject &o) { return o.value("command").toString() == cmd; }, deadline);
        return outcome ? outcome->value("state").toObject() : QJsonObject();
    };
    auto syncStart = [](const QJsonObject &state) {
        const QJsonArray events = state.value("events").toArray();
        return events.size() == 1 ? std::optional(events[0].toObject().value("start").toDouble()) : std::nullopt;
    };
    std::optional<double> start;
    ASSERT_TRUE(windows().waitUntil(
        [&] { return (start = syncStart(calendar({{QStringLiteral("cmd"), QStringLiteral("snapshot")}}))).has_value(); },
        deadline));

    const QString said = playerOutput(QStringLiteral("callfixture"));
    const auto isLine = [](const QString &expected) { return [expected](const QString &line) { return line == expected; }; };
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    // Twice: a microphone that starts silent is restarted once, and the words
    // played meanwhile are not heard.
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(waitForLineInFile(said, isLine(QStringLiteral("status Paused")), deadline));

    // While it records, the meeting begins: it began a minute ago and lasts ten minutes.
    const double begun = double(QDateTime::currentSecsSinceEpoch()) - 60;
    const QJsonObject moved = calendar({{QStringLiteral("cmd"), QStringLiteral("shift")},
                                        {QStringLiteral("index"), QStringLiteral("0")},
                                        {QStringLiteral("seconds"), QString::number(qint64(begun - *start))}});
    start = syncStart(moved);
    ASSERT_TRUE(start && std::abs(*start - begun) < 2) << QJsonDocument(moved).toJson().toStdString();

    ASSERT_EQ(sttStatus(), QStringLiteral("recording"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForLineInFile(
        fixtureOutput(), [](const QString &line) { return line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive); },
        deadline));
    // The dictation hands the resume to call mode, and the player stays paused.
    EXPECT_TRUE(waitForLog(QStringLiteral("a call is in progress; ")));
    EXPECT_TRUE(waitForStatus(QStringLiteral("idle")));
    EXPECT_FALSE(readFileLines(said).contains(QStringLiteral("call Play"))) << readFileLines(said).join(u'|').toStdString();

    // The meeting now ends in five seconds: then call mode resumes the player.
    const double end = double(QDateTime::currentSecsSinceEpoch()) + 5;
    calendar({{QStringLiteral("cmd"), QStringLiteral("shift")},
              {QStringLiteral("index"), QStringLiteral("0")},
              {QStringLiteral("seconds"), QString::number(qint64(end - (*start + 600)))}});
    EXPECT_TRUE(windows().waitUntil([&] { return readFileLines(said).size() >= 6; }, deadline));
    EXPECT_EQ(readFileLines(said),
              (QStringList{QStringLiteral("status Playing"), QStringLiteral("ready"), QStringLiteral("call Pause"),
                           QStringLiteral("status Paused"), QStringLiteral("call Play"), QStringLiteral("status Playing")}));
}

TEST_F(OndrelDictation, AnUncheckedPasteSaysSoAndTheStatusMenuCopiesTheTextAgain)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    // No accessibility bus on this desktop: the paste cannot be checked.
    startFixture(QStringLiteral("--editor"));
    copyElsewhere(QStringLiteral("the person's own copy"));
    ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_editorWindow); }, deadline));

    const QString delivered = dictate();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForLog(QStringLiteral("dictation paste unverifiable")));
    // The notice is flashed in the compact hub right after: once two looks at
    // the top of the screen agree, it has been painted and has stopped growing.
    const QRect screen = desktop().monitorGeometries().first();
    const QRect top(screen.topLeft(), QSize(screen.width(), 80));
    QImage previous;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const QImage now = windows().grab(top);
            return !std::exchange(previous, now).isNull() && differingPixels(previous, now) == 0;
        },
        deadline));
    saveScreenshot(QStringLiteral("unverified-notice"));
    // The person's clipboard comes back all the same.
    ASSERT_TRUE(windows().waitUntil([this] { return clipboardText() == QStringLiteral("the person's own copy"); },
                                    deadline))
        << clipboardText().toStdString();

    const auto icon = windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    const auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    // From the bottom: Quit Ondrel, Panel Style, Keep This Computer Awake, Copy Last Dictation.
    ASSERT_TRUE(walkMenu(*menu, QStringLiteral("Up"), 4)) << "the menu did not follow the arrow key";
    saveScreenshot(QStringLiteral("copy-last-dictation"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    EXPECT_TRUE(windows().waitUntil([&] { return clipboardText() == delivered; }, deadline))
        << "clipboard: " << clipboardText().toStdString() << " delivered: " << delivered.toStdString();
}

TEST_F(OndrelDictation, AFieldFocusedBeforeOndrelStartedReceivesTheWordsAndIsChecked)
{
    AccessibilityBus accessibility(desktop(), true);
    if (accessibility.lacksProgram())
        GTEST_SKIP() << accessibility.failure().toStdString();
    ASSERT_TRUE(accessibility.isRunning()) << accessibility.failure().toStdString();
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    startFixture(QStringLiteral("--editor"), {{QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}});
    ASSERT_FALSE(HasFailure());

    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_editorWindow); }, deadline));
    // No focus event has named the field: Ondrel finds it in the active window.
    ASSERT_TRUE(waitForLog(QStringLiteral("focused object found at start")))
        << readFileLines(m_ondrel->standardErrorPath()).join(u'|').toStdString();

    dictate();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(waitForLog(QStringLiteral("dictation delivery: focus=writable")))
        << readFileLines(m_ondrel->standardErrorPath()).join(u'|').toStdString();
    EXPECT_TRUE(waitForLog(QStringLiteral("dictation paste confirmed")))
        << readFileLines(m_ondrel->standardErrorPath()).join(u'|').toStdString();
    saveScreenshot(QStringLiteral("checked-paste"));
}

} // namespace ferrick::e2e

namespace ferrick::e2e {

TEST_F(OndrelDictation, AUSBMicrophonePluggedInIsOfferedByNameAndTheNextRecordingUsesIt)
{
    ASSERT_NO_FATAL_FAILURE(openTheDictationTabWithAModel());
    // Plugged in while Ondrel runs: the page follows what the sound server lists.
    bool loaded = false;
    m_pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-virtual-source"),
                   QStringLiteral("source_name=usbmic"), QStringLiteral("master=spk.monitor"),
                   QStringLiteral("source_properties='device.bus=usb device.description=\"USB Desk Microphone\"'")},
                  &loaded);
    ASSERT_TRUE(loaded);
    // The last option of the menu is the microphone just plugged in.
    // The list is read off the main thread: a menu opened before it landed is opened again.
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            return pick(QStringLiteral("Microphone for dictation"), QStringLiteral("Up"), 1)
                && storedString(QStringLiteral("ferrick.stt.inputChoice")) == QStringLiteral("uid:usbmic");
        },
        deadline))
        << "stored: " << storedString(QStringLiteral("ferrick.stt.inputChoice")).toStdString();

    // The next recording reads from it.
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    QString usbIndex;
    for (const QString &line : m_pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split(u'\n'))
        if (line.section(u'\t', 1, 1) == QStringLiteral("usbmic"))
            usbIndex = line.section(u'\t', 0, 0);
    ASSERT_FALSE(usbIndex.isEmpty());
    const QString pidLine = QStringLiteral("application.process.id = \"%1\"").arg(m_pid);
    QString outputs;
    EXPECT_TRUE(windows().waitUntil(
        [&] {
            outputs = m_pulse.pactl({QStringLiteral("list"), QStringLiteral("source-outputs")});
            for (const QString &block : outputs.split(QStringLiteral("Source Output #")))
                if (block.contains(pidLine) && block.contains(QStringLiteral("Source: ") + usbIndex + u'\n'))
                    return true;
            return false;
        },
        deadline))
        << outputs.toStdString();
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    EXPECT_TRUE(waitForStatus(QStringLiteral("idle")));
}

TEST_F(OndrelDictation, ATriggerModePickedOnThePageTakesEffectAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(openTheDictationTabWithAModel());
    // "Hold to speak", the option after the current one (the list opens on the current choice).
    ASSERT_TRUE(pick(QStringLiteral("Dictation trigger"), QStringLiteral("Down"), 1));
    ASSERT_EQ(storedString(QStringLiteral("ferrick.stt.triggerMode")), QStringLiteral("holdToSpeak"));
    startFixture(QStringLiteral("--editor"));
    ASSERT_FALSE(HasFatalFailure());

    // Held, it records; let go, it stops and the words land.
    ASSERT_TRUE(input().holdChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    EXPECT_TRUE(m_pulse.play(m_speech));
    EXPECT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(input().releaseChord(QStringLiteral("ctrl+alt+d")));
    const auto held = waitForLineInFile(
        fixtureOutput(),
        [](const QString &line) { return line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive); }, deadline);
    ASSERT_TRUE(held) << readFileLines(fixtureOutput()).join(u'|').toStdString();
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));

    // Back to "Press to start and stop": one press starts, the next stops,
    // and the words land a second time.
    ASSERT_NO_FATAL_FAILURE(showTheDictationTab());
    ASSERT_TRUE(pick(QStringLiteral("Dictation trigger"), QStringLiteral("Up"), 1));
    ASSERT_EQ(storedString(QStringLiteral("ferrick.stt.triggerMode")), QStringLiteral("toggle"));
    input().clickAt(m_editorWindow.geometry.center());
    ASSERT_TRUE(windows().waitUntil([this] { return windows().hasInputFocus(m_editorWindow); }, deadline));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    EXPECT_TRUE(m_pulse.play(m_speech));
    EXPECT_TRUE(m_pulse.play(m_speech));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    const auto heard = [this] {
        return readFileLines(fixtureOutput()).filter(QStringLiteral("hello world"), Qt::CaseInsensitive).size();
    };
    EXPECT_TRUE(windows().waitUntil([&] { return heard() >= 2; }, deadline))
        << readFileLines(fixtureOutput()).join(u'|').toStdString();
    EXPECT_TRUE(waitForStatus(QStringLiteral("idle")));
}

} // namespace ferrick::e2e

namespace ferrick::e2e {

// The notice a dictation leaves (its paste could not be checked: there is no
// accessibility bus) stays up for a few seconds; a dictation started meanwhile
// takes the notch over at once. The caption is read off the screen.
TEST_F(OndrelDictation, ARecordingStartedDuringANoticeShowsItsLineAtOnce)
{
    if (ScreenText::tesseractPath().isEmpty()) {
        if (PrivateDesktop::isRequired())
            FAIL() << "tesseract is not installed";
        GTEST_SKIP() << "tesseract is not installed";
    }
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    startFixture(QStringLiteral("--editor"));
    ASSERT_FALSE(HasFatalFailure());

    // What the notch says, read once it has stopped changing.
    const auto caption = [&] {
        const auto notch = windows().waitForWindow(
            [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.top() <= 4 && w.geometry.height() < 200; },
            deadline);
        if (!notch || !waitUntilStill(notch->geometry))
            return QString();
        // Inside the rounded corners, where only the black body and the text are.
        const QRect inside = notch->geometry.adjusted(14, 2, -14, -4);
        return ScreenText::readLine(windows().grab(inside), desktop().rootPath());
    };

    dictate();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForLog(QStringLiteral("dictation paste unverifiable")));
    QString shown;
    ASSERT_TRUE(windows().waitUntil([&] { return (shown = caption()).contains(QStringLiteral("Unconfirmed")); }, deadline))
        << "the notch reads: " << shown.toStdString();
    saveScreenshot(QStringLiteral("notice"));

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    shown = caption();
    saveScreenshot(QStringLiteral("recording"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Recording"))) << "the notch reads: " << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("Unconfirmed"))) << "the notice hides the recording";

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    EXPECT_TRUE(waitForStatus(QStringLiteral("idle")));
}

} // namespace ferrick::e2e
