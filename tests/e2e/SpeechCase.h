#pragma once

#include "PrivateDesktopTest.h"
#include "PrivatePulseServer.h"
#include "WhisperTestModel.h"

#include <QFile>

namespace ferrick::e2e {

/// A case that dictates or transcribes, over its own fixture `Base` (a
/// PrivateDesktopTest): a private sound server and the start those cases share.
template<typename Base>
class SpeechCase : public Base
{
protected:
    /// Before Ondrel starts: the sound server must run (the case is skipped
    /// without it, failed under CI), whisper-cli must be built (likewise) and
    /// the generated model is made (failed when it cannot be); the microphone
    /// is granted, dictation's test channel armed and its old snapshot removed;
    /// `withModel` makes the generated model dictation's model. The caller
    /// returns when HasFatalFailure() or IsSkipped().
    void prepareSpeechCase(bool withModel)
    {
        ONDREL_REQUIRE_PULSE(m_pulse);
        if (!QFile::exists(whispertest::whisperCliPath()))
            ONDREL_LACKS_SPEECH_PROGRAM("whisper-cli was not built");
        const QString failure = whispertest::ensureModel();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        QFile::remove(this->snapshotPath(QStringLiteral("stt")));
        // The person has granted the microphone before.
        ASSERT_TRUE(this->answerPermission(QStringLiteral("microphone"), true));
        ASSERT_TRUE(this->writeDefault(QStringLiteral("FKTestSTTControl"), QStringLiteral("-bool"), QStringLiteral("true")));
        if (withModel)
            ASSERT_TRUE(this->writeDefault(QStringLiteral("FKTestSTTModelPath"), QStringLiteral("-string"),
                                           whispertest::modelPath()));
    }

    /// The set-up of a case that speaks to Ondrel: the desktop, then
    /// prepareSpeechCase(withModel), then the words spoken into speech.wav
    /// (`m_speech`); skipped without espeak-ng (failed under CI). The caller returns when
    /// HasFatalFailure() or IsSkipped().
    void setUpSpokenCase(bool withModel)
    {
        Base::SetUp();
        if (this->HasFatalFailure() || this->IsSkipped())
            return;
        prepareSpeechCase(withModel);
        if (this->HasFatalFailure() || this->IsSkipped())
            return;
        m_speech = this->desktop().rootPath() + QStringLiteral("/speech.wav");
        if (!testsupport::speakToWav(QStringLiteral("please write down these words"), m_speech))
            ONDREL_LACKS_SPEECH_PROGRAM("espeak-ng is not installed");
    }

    /// Starts Ondrel with a simulated notch on the private sound server and
    /// waits for its first window (the case fails, non-fatally, without one);
    /// its process id. `m_ondrel` is that process.
    pid_t startSpeakingOndrel(QMap<QString, QString> environment = {})
    {
        environment.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32"));
        environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.server());
        OndrelProcess &ondrel = this->startOndrel({{QStringLiteral("--gate-no-banner")}, environment});
        EXPECT_TRUE(ondrel.isStarted());
        m_ondrel = &ondrel;
        const pid_t pid = ondrel.pid();
        EXPECT_TRUE(this->windows().waitForWindow([pid](const WindowInfo &w) { return w.pid == pid && w.isViewable; },
                                                  std::chrono::seconds(60)))
            << this->windows().describeAll().toStdString();
        return pid;
    }

    testsupport::PrivatePulseServer m_pulse;
    QString m_speech;
    OndrelProcess *m_ondrel = nullptr;
};

} // namespace ferrick::e2e
