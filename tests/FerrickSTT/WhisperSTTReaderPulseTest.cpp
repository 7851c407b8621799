/*
 * Runs WhisperSTTReader under a SpeechController from sound to text, against a PulseAudio server
 * of its own and the built whisper-cli. SetUp() prepares the server, the model and a spoken WAV
 * file, and makeReader() wires the real parts together. Each test starts a recording, may play the
 * file into it, stops, and pumps the main queue until the controller is idle again. The checks
 * then look at the outcome and at the files left in the spool folder.
 */
#include "FerrickSTT/WhisperSTTReader.h"

#include "FerrickSTT/AudioInputDevices.h"
#include "FerrickSTT/MicCapturer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/SpeechController.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/pulse/PulseAudioSourceDirectory.h"
#include "Platform/pulse/PulseMicAudioEngine.h"
#include "PrivatePulseServer.h"
#include "RealTimeMainQueue.h"
#include "WhisperTestModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace ferrick::stt;
using ferrick::platform::PulseAudioSourceDirectory;
using ferrick::platform::PulseMicAudioEngine;
using ferrick::testsupport::PrivatePulseServer;

namespace {

// A whole dictation on a private sound server whose microphone hears speech,
// recognised by the real whisper-cli with the generated model (which reads any
// speech as "hello world").
class WhisperSTTReaderPulseTest : public ::testing::Test
{
protected:
    // Missing tools skip the test, but a missing sound server fails it where isRequired() says so.
    // GTEST_SKIP and FAIL return from this function, so each later step can count on the earlier
    // ones: the model, for one, is made only once whisper-cli is known to exist.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        if (!pulse.isRunning()) {
            if (PrivatePulseServer::isRequired())
                FAIL() << "PulseAudio is required under CI: " << pulse.failure().toStdString();
            GTEST_SKIP() << "no PulseAudio: " << pulse.failure().toStdString();
        }
        if (!QFile::exists(ferrick::whispertest::whisperCliPath()))
            GTEST_SKIP() << "whisper-cli was not built";
        const QString failure = ferrick::whispertest::ensureModel();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        speechWav = dir.filePath("speech.wav");
        if (!ferrick::testsupport::speakToWav("please write down these words", speechWav))
            GTEST_SKIP() << "espeak-ng is not installed";
        directory = std::make_unique<PulseAudioSourceDirectory>(pulse.server());
    }

    // The callbacks reach the queue, the directory and the model through this, so the reader must
    // not outlive the fixture. The tests keep it in a local for that reason.
    std::shared_ptr<WhisperSTTReader> makeReader()
    {
        MicCapturer::Dependencies c;
        c.deviceProvider = [] { return std::optional<QString>(QStringLiteral("mic")); };
        c.makeEngine = [server = pulse.server()] { return std::make_unique<PulseMicAudioEngine>(server); };
        // The watchdog delay comes in milliseconds and the queue takes seconds, so 1500 becomes
        // 1.5.
        c.scheduleWatchdog = [this](int ms, std::function<void()> work) { queue.postAfter(ms / 1000.0, std::move(work)); };
        c.nominalRate = [this](const QString &id) { return AudioInputDevices::nominalSampleRate(*directory, id); };
        c.systemDefaultInput = [this] { return AudioInputDevices::defaultInputDeviceID(*directory); };

        WhisperSTTReader::Dependencies d;
        // Read on each call, so a test can change resolution between two dictations of the same
        // reader.
        d.modelProvider = [this] { return resolution; };
        d.binaries.whisper = ferrick::whispertest::whisperCliPath();
        d.capturer = std::make_shared<MicCapturer>(STTRecordingPolicy {}, std::move(c));
        d.spool = std::make_shared<RecordingSpool>(dir.filePath("spool"), [] { return double(::time(nullptr)); },
                                                   std::make_shared<ferrick::platform::PosixExtendedAttributes>());
        d.mainQueue = &queue;
        d.temporaryDirectory = dir.path();
        return WhisperSTTReader::create(std::move(d));
    }

    int spooledFiles() const { return int(QDir(dir.filePath("spool")).entryList({"*.wav"}, QDir::Files).size()); }

    QTemporaryDir dir;
    // Declared before directory and so destroyed after it, since members go in reverse order and
    // the directory was built on this server.
    PrivatePulseServer pulse;
    std::unique_ptr<PulseAudioSourceDirectory> directory;
    fakes::RealTimeMainQueue queue;
    QString speechWav;
    ModelResolution resolution {ModelResolution::Ready {
        ResolvedTranscriptionModel::whisper(ferrick::whispertest::modelPath())}};
};

} // namespace

TEST_F(WhisperSTTReaderPulseTest, SpokenWordsBecomeTheModelsTranscriptAndTheRecordingIsDeleted)
{
    auto reader = makeReader();
    SpeechController controller(reader);
    std::optional<QString> transcript;
    controller.onTranscriptReady = [&transcript](const QString &text) { transcript = text; };

    controller.startRecording();
    ASSERT_TRUE(reader->isRecordingInProgress());
    // Counted before anything is played: the file is there as soon as recording starts.
    EXPECT_EQ(spooledFiles(), 1);
    ASSERT_TRUE(pulse.play(speechWav));
    controller.stopRecording();
    EXPECT_EQ(controller.status.value(), STTStatus::Transcribing);
    // The result comes back through the main queue, so the test has to pump it. A controller that
    // never gets back to Idle ends in a failed check at the limit instead of a hang.
    ASSERT_TRUE(queue.runUntil([&] { return controller.status.value() == STTStatus::Idle; }, 120));
    EXPECT_EQ(transcript, QString("hello world"));
    EXPECT_EQ(spooledFiles(), 0);
}

TEST_F(WhisperSTTReaderPulseTest, AStopRightAfterTheStartIsSilenceAndNoModelKeepsTheAudio)
{
    auto reader = makeReader();
    SpeechController controller(reader);
    std::vector<std::string> outcomes;
    controller.onDictationEmpty = [&outcomes] { outcomes.push_back("empty"); };
    controller.onDictationNoModel = [&outcomes] { outcomes.push_back("noModel"); };

    // Nothing is played between start and stop, so there is no speech to recognise and the spool
    // file goes.
    controller.startRecording();
    controller.stopRecording();
    ASSERT_TRUE(queue.runUntil([&] { return controller.status.value() == STTStatus::Idle; }, 60));
    EXPECT_EQ(spooledFiles(), 0);

    // The same reader now finds no model chosen, and keeps the audio of the next dictation instead
    // of deleting it.
    resolution = ModelResolution {ModelResolution::NotChosen {}};
    controller.startRecording();
    ASSERT_TRUE(pulse.play(speechWav));
    controller.stopRecording();
    ASSERT_TRUE(queue.runUntil([&] { return controller.status.value() == STTStatus::Idle; }, 60));
    EXPECT_EQ(outcomes, (std::vector<std::string> {"empty", "noModel"}));
    const auto kept = reader->recordingSpool()->pending();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(reader->lastKeptRecordingID(), kept[0].id);
    EXPECT_GT(kept[0].seconds, 0.5) << "the kept file holds the spoken audio";
}
