// File transcription and kept recordings in the running Ondrel, driven as a
// person would: the status menu's "Transcribe Audio File…" opens a file
// chooser, the picked recording (spoken words made with espeak-ng; the
// generated model always hears "hello world") is recognised, and with no notes
// store the transcript lands on the clipboard with a window that says so. The
// dictation test channel's file hooks answer with what became of a file. A
// dictation cut short by kill -9 leaves its recording, which the next start
// offers again and which recognises.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "SpeechCase.h"
#include "WhisperTestModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;
/// Where the first kept recording's "Recognize again" button is in the
/// Dictation tab (a tab with the file row and no other kept recording above).
constexpr int recognizeAgainFromRight = 166;
constexpr int keptRowFromTop = 257;

class OndrelFileTranscription : public SpeechCase<PrivateDesktopTest>
{
protected:
    void SetUp() override { setUpSpokenCase(true); }

    OndrelProcess &startOndrelAndWait()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                              {QStringLiteral("PULSE_SERVER"), m_pulse.server()}}});
        EXPECT_TRUE(ondrel.isStarted());
        EXPECT_TRUE(waitForLaunched(ondrel.pid()));
        return ondrel;
    }

    QJsonObject snapshot()
    {
        return readSnapshot(QStringLiteral("stt"));
    }

    bool waitForSnapshot(const std::function<bool(const QJsonObject &)> &holds)
    {
        return windows().waitUntil([&] { return holds(snapshot()); }, deadline);
    }

    /// Sends one command to the dictation test channel over the session bus.
    bool sendCommand(const QString &cmd, const QString &value = {})
    {
        QList<std::pair<QString, QString>> entries{{QStringLiteral("cmd"), cmd}};
        if (!value.isEmpty())
            entries.append({QStringLiteral("value"), value});
        return sendTestCommand(QStringLiteral("stt"), entries);
    }

    bool clipboardHears(const QString &words)
    {
        return windows().waitUntil([&] { return clipboardText().contains(words, Qt::CaseInsensitive); }, deadline);
    }

    /// Once the channel is idle, has it transcribe the spoken file and waits until that is done.
    void transcribeSpeechThroughTheChannel()
    {
        ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("status").toString() == "idle"; }));
        ASSERT_TRUE(sendCommand(QStringLiteral("transcribeFile"), m_speech));
        ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("fileStatus").toString() == "done"; }))
            << QJsonDocument(snapshot()).toJson().toStdString();
    }

    /// Waits until the newest live note (the top of the list) holds `words`.
    bool newestNoteHears(const QString &words)
    {
        return windows().waitUntil(
            [&] {
                const QStringList bodies = liveNoteBodies();
                return !bodies.isEmpty() && bodies.first().contains(words, Qt::CaseInsensitive);
            },
            deadline);
    }

    /// Types `text` key by key on a US keyboard layout, as a person would.
    bool typeText(const QString &text)
    {
        for (const QChar c : text) {
            QString chord;
            if (c.isLower() || c.isDigit())
                chord = QString(c);
            else if (c.isUpper())
                chord = QStringLiteral("shift+") + c.toLower();
            else if (c == u'/')
                chord = QStringLiteral("slash");
            else if (c == u'.')
                chord = QStringLiteral("period");
            else if (c == u'-')
                chord = QStringLiteral("minus");
            else if (c == u'_')
                chord = QStringLiteral("shift+minus");
            else if (c == u' ')
                chord = QStringLiteral("space");
            else
                return false;
            if (!input().pressChord(chord))
                return false;
        }
        return true;
    }

    std::optional<WindowInfo> waitForDialog(pid_t pid, const QString &title)
    {
        return windows().waitForWindow(
            [pid, title](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.title == title; }, deadline);
    }

    QStringList spooledRecordings()
    {
        return QDir(desktop().ondrelDataDirectory() + QStringLiteral("/Unfinished dictations"))
            .entryList({QStringLiteral("*.wav")}, QDir::Files);
    }

};

} // namespace

TEST_F(OndrelFileTranscription, APersonPicksARecordingFromTheStatusMenuAndFindsTheTranscriptInNotes)
{
    OndrelProcess &ondrel = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    const pid_t pid = ondrel.pid();
    const auto icon = windows().waitForTrayIcon([pid](const WindowInfo &w) { return w.pid == pid; }, deadline);
    ASSERT_TRUE(icon) << windows().describeAll().toStdString();
    const auto menu = openTrayIconMenu(*icon);
    ASSERT_TRUE(menu) << windows().describeAll().toStdString();
    // Show Ondrel, Settings…, Start Dictation, Transcribe Audio File…
    const QImage unselected = windows().grab(menu->geometry);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return differingPixels(windows().grab(menu->geometry), unselected) > 0; }, deadline));
    saveScreenshot(QStringLiteral("menu"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));

    const auto chooser = waitForDialog(pid, QStringLiteral("Transcribe Audio File"));
    ASSERT_TRUE(chooser) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*chooser); }, deadline));
    // The file name row, at the bottom of the chooser.
    QRect nameRow = chooser->geometry;
    nameRow.setTop(nameRow.bottom() - 80);
    const QImage empty = windows().grab(nameRow);
    ASSERT_TRUE(typeText(m_speech));
    EXPECT_TRUE(windows().waitUntil(
        [&] { return differingPixels(windows().grab(nameRow), empty) > 200; }, deadline));
    saveScreenshot(QStringLiteral("file-chooser"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));

    // The transcript is the newest note: the top of the list.
    ASSERT_TRUE(newestNoteHears(QStringLiteral("hello world"))) << liveNoteBodies().join(u'|').toStdString();
    saveScreenshot(QStringLiteral("transcribed-into-notes"));
    EXPECT_TRUE(windows().waitForNoWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.title == QStringLiteral("Transcribe Audio File") && w.isViewable; },
        deadline));
    const auto isAlert = [pid](const WindowInfo &w) {
        return w.pid == pid && w.isViewable && w.title == QStringLiteral("Ondrel")
            && w.hasWindowType("_NET_WM_WINDOW_TYPE_DIALOG");
    };

    // A file that is no recording is refused with the reason.
    const QString notAudio = desktop().rootPath() + QStringLiteral("/notes.txt");
    QFile text(notAudio);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a recording\n");
    text.close();
    const auto again = openTrayIconMenu(*icon);
    ASSERT_TRUE(again) << windows().describeAll().toStdString();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(input().pressChord(QStringLiteral("Down")));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    const auto second = waitForDialog(pid, QStringLiteral("Transcribe Audio File"));
    ASSERT_TRUE(second) << windows().describeAll().toStdString();
    ASSERT_TRUE(windows().waitUntil([&] { return windows().hasInputFocus(*second); }, deadline));
    ASSERT_TRUE(typeText(notAudio));
    ASSERT_TRUE(input().pressChord(QStringLiteral("Return")));
    const auto refused = windows().waitForWindow(isAlert, deadline);
    ASSERT_TRUE(refused) << windows().describeAll().toStdString();
    EXPECT_TRUE(waitUntilStill(refused->geometry));
    saveScreenshot(QStringLiteral("could-not-transcribe-alert"));
}

TEST_F(OndrelFileTranscription, TheTestChannelsFileHooksAnswerWithWhatBecameOfTheFile)
{
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    transcribeSpeechThroughTheChannel();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(newestNoteHears(QStringLiteral("hello world"))) << liveNoteBodies().join(u'|').toStdString();

    const QString notAudio = desktop().rootPath() + QStringLiteral("/notes.txt");
    QFile text(notAudio);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a recording\n");
    text.close();
    ASSERT_TRUE(sendCommand(QStringLiteral("transcribeFile"), notAudio));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("fileStatus").toString() == "failed"; }))
        << QJsonDocument(snapshot()).toJson().toStdString();
    EXPECT_EQ(snapshot().value("fileFailure").toString(),
              QStringLiteral("This computer cannot read this file. Convert it to MP3, M4A, WAV or FLAC and try again."));

    ASSERT_TRUE(sendCommand(QStringLiteral("dictateFile"), m_speech));
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("deliverStatus").toString() == "done"; }))
        << QJsonDocument(snapshot()).toJson().toStdString();
    EXPECT_FALSE(snapshot().value("deliverOutcome").toString().isEmpty());
    EXPECT_TRUE(snapshot().value("deliverFailure").toString().isEmpty());

    saveScreenshot(QStringLiteral("after-hooks"));
}

TEST_F(OndrelFileTranscription, ADictationCutShortByKillIsOfferedAtTheNextStartAndRecognises)
{
    {
        OndrelProcess &ondrel = startOndrelAndWait();
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("status").toString() == "idle"; }));
        ASSERT_TRUE(sendCommand(QStringLiteral("start")));
        ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("status").toString() == "recording"; }))
            << QJsonDocument(snapshot()).toJson().toStdString();
        ASSERT_TRUE(m_pulse.play(m_speech));
        ASSERT_TRUE(m_pulse.play(m_speech));
        // More than a second of audio has reached the spool.
        const auto spooledEnough = [&] {
            for (const QString &name : spooledRecordings())
                if (QFileInfo(desktop().ondrelDataDirectory() + QStringLiteral("/Unfinished dictations/") + name).size()
                    > 44 + 32000)
                    return true;
            return false;
        };
        ASSERT_TRUE(windows().waitUntil(spooledEnough, deadline))
            << spooledRecordings().join(u' ').toStdString() << QJsonDocument(snapshot()).toJson().toStdString();
        ASSERT_TRUE(ondrel.sendSignal(SIGKILL));
        ASSERT_TRUE(ondrel.waitForExit(deadline));
    }
    ASSERT_FALSE(spooledRecordings().isEmpty());
    const QString kept = desktop().ondrelDataDirectory() + QStringLiteral("/Unfinished dictations/") + spooledRecordings()[0];
    QFile::remove(snapshotPath(QStringLiteral("stt")));

    // Without a model the dictation shortcut opens the Dictation tab, which
    // lists the kept recording.
    ASSERT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"),
                             {QStringLiteral("delete"), QStringLiteral("FKTestSTTModelPath")}));
    const pid_t pid = startOndrelAndWait().pid();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForSnapshot([](const QJsonObject &s) { return s.value("recoveredRecordings").toInt() >= 1; }))
        << QJsonDocument(snapshot()).toJson().toStdString();
    saveScreenshot(QStringLiteral("kept-recording-announced"));
    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    // The panel grows into place: it is there once two readings of its window
    // agree, and its content is drawn once it stops changing.
    const auto isPanel = [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; };
    std::optional<WindowInfo> panel;
    ASSERT_TRUE(windows().waitUntil(
        [&] {
            const std::optional<QRect> before = panel ? std::optional<QRect>(panel->geometry) : std::nullopt;
            panel = windows().waitForWindow(isPanel, 1s);
            return panel && before == panel->geometry;
        },
        deadline))
        << windows().describeAll().toStdString();
    ASSERT_TRUE(waitUntilStill(panel->geometry));
    saveScreenshot(QStringLiteral("kept-recording-in-the-tab"));

    // With the model back, the person recognises the kept recording again:
    // its text becomes the newest note, and the audio goes once it is stored.
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"), whispertest::modelPath()));
    // Ondrel reads the changed defaults file when it notices the change; a try
    // before that fails for want of a model, and the button is offered again.
    const auto end = std::chrono::steady_clock::now() + deadline;
    bool heard = false;
    while (!heard && std::chrono::steady_clock::now() < end) {
        input().clickAt(QPoint(panel->geometry.right() - recognizeAgainFromRight, panel->geometry.top() + keptRowFromTop));
        heard = windows().waitUntil(
            [&] { return clipboardText().contains(QStringLiteral("hello world"), Qt::CaseInsensitive); }, 10s);
    }
    ASSERT_TRUE(heard) << clipboardText().toStdString();
    ASSERT_TRUE(newestNoteHears(QStringLiteral("hello world"))) << liveNoteBodies().join(u'|').toStdString();
    EXPECT_TRUE(liveNoteBodies().first().startsWith(QStringLiteral("Dictation "))) << liveNoteBodies().first().toStdString();
    EXPECT_TRUE(waitUntilStill(panel->geometry));
    saveScreenshot(QStringLiteral("recognized-again"));
    EXPECT_TRUE(windows().waitUntil([&] { return !QFile::exists(kept); }, deadline));
}

TEST_F(OndrelFileTranscription, WithoutAUsableNotesDbTheTranscriptGoesToTheClipboard)
{
    // A folder where the database file should be.
    ASSERT_TRUE(QDir().mkpath(desktop().ondrelDataDirectory() + QStringLiteral("/notes.db")));
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    transcribeSpeechThroughTheChannel();
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(clipboardHears(QStringLiteral("hello world"))) << clipboardText().toStdString();
}

} // namespace ferrick::e2e
