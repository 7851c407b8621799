// A dictation started on a sound server that offers no microphone (only the
// speakers' monitor, which is never opened) records nothing and says so in the
// notch: "No microphone connected — nothing to record", read off the screen.
// One started on a sound server that takes the connection and never answers
// keeps the hub answering while the microphone is opened, and ends as a
// dictation that could not start.
#include "PrivateDesktopTest.h"
#include "ScreenText.h"
#include "SpeechCase.h"

#include "SettingsPageDriver.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace ferrick::e2e {

namespace {

constexpr auto deadline = 60s;

class OndrelNoMicrophone : public SpeechCase<PrivateDesktopTest>
{
protected:
    void SetUp() override
    {
        SpeechCase<PrivateDesktopTest>::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        prepareSpeechCase(true);
    }

    QString sttStatus() { return readSnapshot(QStringLiteral("stt")).value(QStringLiteral("status")).toString(); }
};

TEST_F(OndrelNoMicrophone, TheNotchSaysThereIsNothingToRecord)
{
    if (ScreenText::tesseractPath().isEmpty()) {
        if (PrivateDesktop::isRequired())
            FAIL() << "tesseract is not installed";
        GTEST_SKIP() << "tesseract is not installed";
    }
    // The microphone goes; the speakers' monitor stays, and is no microphone.
    const int mic = m_pulse.moduleIndex(QStringLiteral("source_name=mic"));
    ASSERT_GE(mic, 0);
    bool unloaded = false;
    m_pulse.pactl({QStringLiteral("unload-module"), QString::number(mic)}, &unloaded);
    ASSERT_TRUE(unloaded);

    const pid_t pid = startSpeakingOndrel();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == QStringLiteral("idle"); }, deadline));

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
    // A dictation starts (through the test channel: the desktop gives no
    // Accessibility grant, so the chord counts only while Ondrel is in front).
    ASSERT_TRUE(sendTestCommand(QStringLiteral("stt"), {{QStringLiteral("cmd"), QStringLiteral("start")}}));
    // Its letters as read, without the spaces and dash the reading may drop.
    const auto letters = [](QString text) {
        text.removeIf([](QChar c) { return !c.isLetter(); });
        return text.toLower();
    };
    QString shown;
    EXPECT_TRUE(windows().waitUntil(
        [&] { return letters(shown = caption()) == QStringLiteral("nomicrophoneconnectednothingtorecord"); }, deadline))
        << "the notch reads: " << shown.toStdString();
    saveScreenshot(QStringLiteral("no-microphone"));
    EXPECT_EQ(sttStatus(), QStringLiteral("idle")) << "nothing records";
}

/// A sound server's socket that takes every connection into its backlog and
/// never answers: a client's connection succeeds and then waits for ever.
class SilentSoundServer
{
public:
    explicit SilentSoundServer(const QString &path)
        : m_path(path)
    {
        QFile::remove(path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (m_fd < 0 || std::size_t(name.size()) >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 || ::listen(m_fd, 64) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentSoundServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        QFile::remove(m_path);
    }
    SilentSoundServer(const SilentSoundServer &) = delete;
    SilentSoundServer &operator=(const SilentSoundServer &) = delete;

    bool isListening() const { return m_fd >= 0; }
    QString address() const { return QStringLiteral("unix:") + m_path; }

private:
    QString m_path;
    int m_fd = -1;
};

TEST_F(OndrelNoMicrophone, ASoundServerThatNeverAnswersKeepsTheHubAnswering)
{
    SilentSoundServer silent(desktop().rootPath() + QStringLiteral("/silent-sound-server"));
    ASSERT_TRUE(silent.isListening());
    OndrelProcess &ondrel = startOndrel({{QStringLiteral("--gate-no-banner")},
                                         {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")},
                                          {QStringLiteral("PULSE_SERVER"), silent.address()}}});
    ASSERT_TRUE(ondrel.isStarted()) << ondrel.failure().toStdString();
    const pid_t pid = ondrel.pid();
    ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == QStringLiteral("idle"); }, deadline));

    // The dictation shows as started at once, while the microphone is opened
    // on a server that never answers.
    ASSERT_TRUE(sendTestCommand(QStringLiteral("stt"), {{QStringLiteral("cmd"), QStringLiteral("start")}}));
    ASSERT_TRUE(windows().waitUntil([&] { return sttStatus() == QStringLiteral("recording"); }, deadline))
        << sttStatus().toStdString();
    // Meanwhile the hub opens from the keyboard.
    const std::optional<WindowInfo> panel = openHubByKeyboard(windows(), input(), pid, deadline);
    ASSERT_TRUE(panel) << windows().describeAll().toStdString();
    saveScreenshot(QStringLiteral("silent-sound-server"));
    // Once the server's time is up, the dictation ends as one that could not start.
    EXPECT_TRUE(windows().waitUntil([&] { return sttStatus() == QStringLiteral("idle"); }, deadline))
        << sttStatus().toStdString();
    EXPECT_TRUE(ondrel.standardError().contains(QStringLiteral("mic engine failed to start")))
        << ondrel.standardError().right(2000).toStdString();
}

} // namespace
} // namespace ferrick::e2e
