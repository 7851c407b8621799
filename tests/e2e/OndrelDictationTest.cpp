// Dictation in the running Ondrel, driven as a person would: the dictation
// shortcut (Ctrl+Alt+D) starts a recording from a private sound server whose
// microphone hears spoken words, the compact glance shows the recording, the
// shortcut again stops it, and the recognised words (the generated model
// always hears "hello world") land in the text field that has the keyboard.
// Without a model the shortcut opens the dictation tab and records nothing.
#include "FileWait.h"
#include "PrivateDesktopTest.h"
#include "PrivatePulseServer.h"
#include "WhisperTestModel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;
const QString sttSnapshot = QStringLiteral("/tmp/ferrick-test-stt.json");

class OndrelDictation : public PrivateDesktopTest
{
protected:
    void SetUp() override
    {
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ONDREL_REQUIRE_PULSE(m_pulse);
        if (!QFile::exists(whispertest::whisperCliPath()))
            GTEST_SKIP() << "whisper-cli was not built";
        const QString failure = whispertest::ensureModel();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        m_speech = desktop().rootPath() + QStringLiteral("/speech.wav");
        if (!testing::speakToWav(QStringLiteral("please write down these words"), m_speech))
            GTEST_SKIP() << "espeak-ng is not installed";
        QFile::remove(sttSnapshot);
        // The person has granted the microphone before.
        ASSERT_TRUE(runOnDesktop(macosDir() + QStringLiteral("/ondrel-privacy"),
                                 {QStringLiteral("grant"), QStringLiteral("microphone")}));
        ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTControl"), QStringLiteral("-bool"), QStringLiteral("true")));
    }

    QString macosDir() const { return QStringLiteral(ONDREL_APP_DIR "/Contents/MacOS"); }

    bool runOnDesktop(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(desktop().environment());
        process.start(program, arguments);
        return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    bool writeDefault(const QString &key, const QString &type, const QString &value)
    {
        return runOnDesktop(macosDir() + QStringLiteral("/ondrel-defaults"), {QStringLiteral("write"), key, type, value});
    }

    pid_t startOndrelAndWait()
    {
        OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                             {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                              {QStringLiteral("PULSE_SERVER"), m_pulse.server()}}});
        EXPECT_TRUE(ondrel.isStarted());
        const pid_t pid = ondrel.pid();
        EXPECT_TRUE(windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; }, deadline))
            << windows().describeAll().toStdString();
        return pid;
    }

    /// The editor fixture, with the keyboard.
    void startEditor()
    {
        QString error;
        m_editor = desktop().startProgram(QStringLiteral(ONDREL_E2E_PASTE_FIXTURE_APP), {QStringLiteral("--editor")},
                                          QStringLiteral("paste-fixture"), {}, &error);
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
        QFile file(sttSnapshot);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("status")).toString();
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

    testing::PrivatePulseServer m_pulse;
    QString m_speech;
    std::unique_ptr<SpawnedProgram> m_editor;
    WindowInfo m_editorWindow;
};

} // namespace

TEST_F(OndrelDictation, TheShortcutRecordsAndTheRecognisedWordsLandInTheTextField)
{
    ASSERT_TRUE(writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                             whispertest::modelPath()));
    startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    startEditor();

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    ASSERT_TRUE(waitForStatus(QStringLiteral("recording")));
    saveScreenshot(QStringLiteral("recording-glance"));
    ASSERT_TRUE(m_pulse.play(m_speech));

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    const QString output = desktop().logsPath() + QStringLiteral("/paste-fixture.out");
    const auto landed = waitForLineInFile(
        output, [](const QString &line) { return line.startsWith(QStringLiteral("text ")) && line.contains(QStringLiteral("hello world"), Qt::CaseInsensitive); },
        deadline);
    ASSERT_TRUE(landed) << readFileLines(output).join(u'|').toStdString();
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));
    saveScreenshot(QStringLiteral("delivered"));
}

TEST_F(OndrelDictation, WithoutAModelTheShortcutOpensTheDictationTabAndRecordsNothing)
{
    const pid_t pid = startOndrelAndWait();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitForStatus(QStringLiteral("idle")));

    ASSERT_TRUE(input().pressChord(QStringLiteral("ctrl+alt+d")));
    const auto panel = windows().waitForWindow(
        [pid](const WindowInfo &w) { return w.pid == pid && w.isViewable && w.geometry.height() > 200; }, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("pick-a-model"));
    EXPECT_EQ(sttStatus(), QStringLiteral("idle"));
    EXPECT_EQ(spooledRecordings(), 0);
}

} // namespace ferrick::e2e
