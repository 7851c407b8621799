// A dictation started on a sound server that offers no microphone (only the
// speakers' monitor, which is never opened) records nothing and says so in the
// notch: "No microphone connected — nothing to record", read off the screen.
#include "PrivateDesktopTest.h"
#include "ScreenText.h"
#include "SpeechCase.h"

#include <gtest/gtest.h>

#include <chrono>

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

} // namespace
} // namespace ferrick::e2e
