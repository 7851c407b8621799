/*
 * Drives WhisperSTTReader through whole dictations without a microphone, a model or an engine
 * process. The fixture fills the dependencies with fakes: a test starts a capture, pushes samples
 * into the fake capturer, stops, and then runs the queued background and main-thread jobs by hand,
 * which fixes their order. The checks look at the outcome, at the jobs the one-shot engine got and
 * at the files in the spool folder. The last two tests use a real capture thread instead, to see
 * which thread does the file work.
 */
#include "FerrickSTT/WhisperSTTReader.h"

#include "FakeAudioCapturer.h"
#include "FakePieceRecognizer.h"
#include "FerrickSTT/RecordingSpool.h"
#include "FerrickSTT/WhisperRecognizing.h"
#include "Platform/fake/FakePowerMonitors.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/UnsupportedExtendedAttributes.h"
#include "Platform/SerialQueue.h"

#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace ferrick::stt;
using ferrick::stt::fakes::FakeAudioCapturer;
using ferrick::stt::fakes::FakePieceRecognizer;

namespace {

constexpr int rate = 16000;

// A 220 Hz sine at amplitude 0.3. The length is seconds * 16000 with the fraction cut: 0.5 gives
// 8000 frames, and 0 gives an empty vector, which the EmptyRecording case relies on.
std::vector<float> speech(double seconds)
{
    std::vector<float> frames(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = float(0.3 * std::sin(2 * M_PI * 220 * double(i) / rate));
    return frames;
}

// Answers each transcription with unavailable, so a Whisper dictation ends up with the one-shot
// run, whose answer the test sets. The counters show when the reader warms, refreshes or shuts
// down an engine.
class FakeWhisperEngine final : public WhisperRecognizing
{
public:
    WhisperResidentResult transcribe(const QString &, const STTLanguage &, const std::optional<QString> &,
                                     double) override
    {
        return WhisperResidentResult::unavailable("fake");
    }
    void warmUp() override { ++warmUps; }
    void refreshAfterSleep() override { ++refreshes; }
    void shutdown() override { ++shutdowns; }
    int warmUps = 0;
    int refreshes = 0;
    int shutdowns = 0;
};

enum class Model { NotChosen, NotInstalled, FileMissing, Whisper, Parakeet };

class WhisperSTTReaderTest : public ::testing::Test
{
protected:
    // Makes the model and program files the reader may look for, one byte each: the content does
    // not matter because no real engine runs. This happens before the test body, which can still
    // take a program out of binaries before make().
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        whisperFile = dir.filePath("ggml-base.bin");
        touch(whisperFile);
        parakeetFiles = ParakeetEngine::ModelFiles::inDirectory(dir.filePath("parakeet"));
        QDir().mkpath(dir.filePath("parakeet"));
        for (const QString &file : parakeetFiles.all())
            touch(file);
        binaries.whisper = executable("whisper-cli");
        binaries.parakeet = executable("sherpa-onnx-offline");
        binaries.residentWhisper = executable("whisper-server");
        binaries.residentParakeet = executable("voxworker");
        spool = std::make_shared<RecordingSpool>(
            dir.filePath("spool"), [] { return double(::time(nullptr)); },
            std::make_shared<ferrick::platform::UnsupportedExtendedAttributes>());
    }

    static void touch(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QString executable(const QString &name)
    {
        const QString path = dir.filePath(name);
        touch(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Works out a fresh answer from the model field on each call, so changing the field affects
    // the next dictation of an existing reader. FileMissing names ggml-small.bin, which SetUp()
    // does not create: the model is reported ready while its file is absent.
    ModelResolution resolution() const
    {
        switch (model) {
        case Model::NotChosen:
            return {ModelResolution::NotChosen {}};
        case Model::NotInstalled:
            return {ModelResolution::Missing {WhisperModelID::Base}};
        case Model::FileMissing:
            return {ModelResolution::Ready {ResolvedTranscriptionModel::whisper(dir.filePath("ggml-small.bin"))}};
        case Model::Whisper:
            return {ModelResolution::Ready {ResolvedTranscriptionModel::whisper(whisperFile)}};
        case Model::Parakeet:
            return {ModelResolution::Ready {ResolvedTranscriptionModel::parakeet(parakeetFiles)}};
        }
        return {ModelResolution::NotChosen {}};
    }

    // binaries, policy, spool and the choice of capture thread are taken over here, so a test must
    // change them before calling make(). The model, the clock and oneShotAnswer are read through
    // this later and may change between dictations. The reader must not outlive the fixture, whose
    // members the callbacks use.
    std::shared_ptr<WhisperSTTReader> make()
    {
        WhisperSTTReader::Dependencies d;
        d.modelProvider = [this] { return resolution(); };
        d.binaries = binaries;
        d.capturer = capturer;
        d.policy = policy;
        d.spool = spool;
        d.mainQueue = &queue;
        d.background = [this](std::function<void()> job) { background.push_back(std::move(job)); };
        d.residentRecognizerFactory = [this](const ParakeetEngine::ModelFiles &, const QString &) {
            auto engine = std::make_shared<FakePieceRecognizer>();
            pieceEngines.push_back(engine);
            return engine;
        };
        d.residentWhisperFactory = [this](const QString &, const QString &) {
            auto engine = std::make_shared<FakeWhisperEngine>();
            whisperEngines.push_back(engine);
            return engine;
        };
        // Notes the sample count of each job, which shows both that the one-shot engine ran and
        // how much audio it got.
        d.oneShotRun = [this](const WholeRecordingJob &job) {
            jobs.push_back(job.samples.size());
            return oneShotAnswer;
        };
        if (capturesOnAThreadOfTheirOwn)
            d.capture = [this](std::function<void()> job) { captureJobs.push_back(std::move(job)); };
        // Assigned after the hand-run variant, so it wins if both are set. The captured queue is
        // the capture thread and hides the fixture's main queue of the same name.
        if (captureThread)
            d.capture = [queue = captureThread.get()](std::function<void()> job) { queue->async(std::move(job)); };
        d.memoryPressure = &pressure;
        d.wakeNotifications = &wake;
        d.now = [this] { return clock.now(); };
        d.temporaryDirectory = dir.filePath("tmp");
        QDir().mkpath(d.temporaryDirectory);
        auto reader = WhisperSTTReader::create(std::move(d));
        reader->setOnCaptureFailed([this] { ++captureFailures; });
        return reader;
    }

    // Each job is moved out and erased before it runs, because a job may push another one and make
    // the vector move its storage. The main queue comes last, to deliver what the jobs posted;
    // background jobs that it adds in turn wait for the next call.
    void runBackground()
    {
        while (!background.empty()) {
            auto job = std::move(background.front());
            background.erase(background.begin());
            job();
        }
        queue.runPending();
    }

    // The callback writes to a local, so the outcome has to arrive before this returns. The result
    // is empty if none came.
    std::optional<DictationStopOutcome> stop(WhisperSTTReader &reader)
    {
        std::optional<DictationStopOutcome> outcome;
        reader.stopCapture([&outcome](DictationStopOutcome o) {
            EXPECT_FALSE(outcome) << "one outcome per stop";
            outcome = o;
        });
        runBackground();
        return outcome;
    }

    /// Runs the capturer's work in order, then what it handed to the main thread.
    void runCapture()
    {
        // Either list can refill the other, for example when the main queue hands over new capture
        // work, so the passes repeat until both are empty.
        do {
            while (!captureJobs.empty()) {
                auto job = std::move(captureJobs.front());
                captureJobs.erase(captureJobs.begin());
                job();
            }
            runBackground();
        } while (!captureJobs.empty() || !background.empty());
    }

    int spooledFiles() const { return int(QDir(dir.filePath("spool")).entryList({"*.wav"}, QDir::Files).size()); }

    QTemporaryDir dir;
    QString whisperFile;
    ParakeetEngine::ModelFiles parakeetFiles;
    STTBinaries binaries;
    Model model = Model::Whisper;
    STTRecordingPolicy policy;
    std::shared_ptr<RecordingSpool> spool;
    std::shared_ptr<FakeAudioCapturer> capturer = std::make_shared<FakeAudioCapturer>();
    ferrick::platform::ManualClock clock;
    // Needs clock, which therefore has to be declared above it: members are built in that order.
    ferrick::platform::ManualMainQueue queue {clock};
    ferrick::platform::FakeMemoryPressureMonitor pressure;
    ferrick::platform::FakeSleepWakeMonitor wake;
    std::vector<std::function<void()>> background;
    /// The capturer's work, held until runCapture() when capturesOnAThreadOfTheirOwn.
    bool capturesOnAThreadOfTheirOwn = false;
    std::vector<std::function<void()>> captureJobs;
    /// A real capture thread, when set before make().
    std::unique_ptr<ferrick::platform::SerialQueue> captureThread;
    std::vector<std::shared_ptr<FakePieceRecognizer>> pieceEngines;
    std::vector<std::shared_ptr<FakeWhisperEngine>> whisperEngines;
    std::vector<std::size_t> jobs;
    DictationStopOutcome oneShotAnswer = DictationStopOutcome::transcript("hello world");
    int captureFailures = 0;
};

struct StopCase {
    const char *name;
    Model model;
    bool programPresent;
    double speechSeconds;
    DictationStopOutcome expected;
    // True where the model or the program is at fault, so the user's words are not lost; a
    // transcript or silence leaves nothing to keep.
    bool keepsRecording;
    bool recognised;
};
void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.name;
}

class WhisperSTTReaderStopTest : public WhisperSTTReaderTest, public ::testing::WithParamInterface<StopCase>
{
};

} // namespace

TEST_P(WhisperSTTReaderStopTest, GivesTheOutcomeAndKeepsTheAudioOnlyForAModelOrEngineFailure)
{
    const StopCase &c = GetParam();
    model = c.model;
    if (!c.programPresent)
        binaries.whisper.reset();
    auto reader = make();
    reader->startCapture();
    ASSERT_TRUE(reader->isRecordingInProgress());
    capturer->hear(speech(c.speechSeconds));
    const auto outcome = stop(*reader);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, c.expected);
    EXPECT_EQ(spooledFiles(), c.keepsRecording ? 1 : 0);
    EXPECT_EQ(reader->lastKeptRecordingID().has_value(), c.keepsRecording);
    EXPECT_EQ(jobs.size(), c.recognised ? 1u : 0u);
    EXPECT_FALSE(reader->isRecordingInProgress());
}

// Of these rows only Speech reaches the engine. The three noModel rows differ in where the model
// is lost: not chosen, chosen but not installed, or ready with no file on disk. EmptyRecording has
// a working model but zero frames, so it ends in silence without a job.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, WhisperSTTReaderStopTest,
    ::testing::Values(
        StopCase {"NoModelChosen", Model::NotChosen, true, 1, DictationStopOutcome::noModel(), true, false},
        StopCase {"ChosenModelNotInstalled", Model::NotInstalled, true, 1, DictationStopOutcome::noModel(), true, false},
        StopCase {"ModelFileMissing", Model::FileMissing, true, 1, DictationStopOutcome::noModel(), true, false},
        StopCase {"ProgramMissing", Model::Whisper, false, 1, DictationStopOutcome::engineFailure(), true, false},
        StopCase {"EmptyRecording", Model::Whisper, true, 0, DictationStopOutcome::silence(), false, false},
        StopCase {"Speech", Model::Whisper, true, 1, DictationStopOutcome::transcript("hello world"), false, true}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return info.param.name; });

TEST_F(WhisperSTTReaderTest, AnEngineFailureKeepsTheRecordingAndTheNextStartForgetsIt)
{
    oneShotAnswer = DictationStopOutcome::engineFailure();
    auto reader = make();
    reader->startCapture();
    capturer->hear(speech(1));
    EXPECT_EQ(stop(*reader), DictationStopOutcome::engineFailure());
    const auto kept = spool->pending();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(reader->lastKeptRecordingID(), kept[0].id);
    EXPECT_GT(kept[0].seconds, 0.9) << "the spooled audio is the dictation's";

    // Starting again clears the remembered ID but not the file. The cancel then removes the second
    // recording, and the one still counted is the first.
    reader->startCapture();
    EXPECT_EQ(reader->lastKeptRecordingID(), std::nullopt);
    reader->cancelCapture();
    EXPECT_EQ(spooledFiles(), 1) << "a cancel deletes only its own recording";
}

TEST_F(WhisperSTTReaderTest, TheSpoolFileIsMadeWithTheInputOffTheMainThreadAndStopsQueuedBehindFindIt)
{
    capturesOnAThreadOfTheirOwn = true;
    auto reader = make();
    reader->startCapture();
    EXPECT_EQ(spooledFiles(), 0) << "the main thread made the spool file";
    EXPECT_TRUE(reader->isRecordingInProgress());
    runCapture();
    EXPECT_EQ(capturer->starts, 1);
    EXPECT_EQ(spooledFiles(), 1);
    reader->cancelCapture();
    runCapture();
    EXPECT_EQ(spooledFiles(), 0) << "a cancel deletes the file the start made";

    // A stop queued behind a start whose file is not made yet keeps that file.
    oneShotAnswer = DictationStopOutcome::engineFailure();
    reader->startCapture();
    std::optional<DictationStopOutcome> outcome;
    reader->stopCapture([&outcome](DictationStopOutcome o) { outcome = o; });
    EXPECT_EQ(spooledFiles(), 0);
    // The start and the stop wait in this order. Running just the first lets the test add a second
    // of sound before the stop takes the recording.
    ASSERT_EQ(captureJobs.size(), 2U);
    auto start = std::move(captureJobs.front());
    captureJobs.erase(captureJobs.begin());
    start();
    capturer->hear(speech(1));
    runCapture();
    EXPECT_EQ(outcome, DictationStopOutcome::engineFailure());
    const auto kept = spool->pending();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(reader->lastKeptRecordingID(), kept[0].id);
}

TEST_F(WhisperSTTReaderTest, ARecordingOverTheLimitIsCutBeforeRecognition)
{
    // Set before make(), which copies the policy. Three seconds are 48000 samples, and only 16000
    // of them may reach the engine.
    policy.maxRecordingSeconds = 1;
    auto reader = make();
    reader->startCapture();
    capturer->hear(speech(3));
    stop(*reader);
    EXPECT_EQ(jobs, (std::vector<std::size_t> {std::size_t(rate)}));
}

TEST_F(WhisperSTTReaderTest, AFailedOrSilentStartReportsACaptureFailureAndDeletesItsFile)
{
    // Three ways to fail, each with one report: the start fails, there is no microphone, and the
    // input opens but stays silent. captureFailures counts them up to 3.
    capturer->failStart = true;
    auto reader = make();
    int noMicrophone = 0;
    reader->onNoMicrophone = [&] { ++noMicrophone; };
    reader->startCapture();
    EXPECT_EQ(captureFailures, 1);
    EXPECT_EQ(noMicrophone, 0) << "only a server without a microphone is said to have none";
    EXPECT_FALSE(reader->isRecordingInProgress());
    EXPECT_EQ(spooledFiles(), 0);

    capturer->failStart = false;
    capturer->noMicrophone = true;
    reader->startCapture();
    EXPECT_EQ(noMicrophone, 1);
    EXPECT_EQ(captureFailures, 2);
    EXPECT_EQ(spooledFiles(), 0);
    capturer->noMicrophone = false;
    // make() has set a handler already, so this is the second assignment. If both stayed in place,
    // the silent start below would raise the count by two and give 4.
    reader->setOnCaptureFailed([this] { ++captureFailures; });
    EXPECT_EQ(capturer->silentStartHandlersSet, 2) << "each assignment replaces the handler";
    reader->startCapture();
    capturer->onSilentStart();
    queue.runPending();
    EXPECT_EQ(captureFailures, 3);
    EXPECT_FALSE(reader->isRecordingInProgress());
    EXPECT_EQ(spooledFiles(), 0);
}

TEST_F(WhisperSTTReaderTest, WithoutMicrophoneAccessNothingIsRecorded)
{
    std::function<void(bool)> answer;
    MicrophoneAccess access = MicrophoneAccess::Denied;
    // Filled by hand because make() sets no microphone access. The request callback stores the
    // reply function, so the test decides when the user answers.
    WhisperSTTReader::Dependencies d;
    d.modelProvider = [this] { return resolution(); };
    d.capturer = capturer;
    d.mainQueue = &queue;
    d.background = [this](std::function<void()> job) { background.push_back(std::move(job)); };
    d.microphoneAccess = [&access] { return access; };
    d.requestMicrophoneAccess = [&answer](std::function<void(bool)> reply) { answer = std::move(reply); };
    auto gated = WhisperSTTReader::create(std::move(d));
    gated->setOnCaptureFailed([this] { ++captureFailures; });
    gated->startCapture();
    EXPECT_EQ(captureFailures, 1);
    EXPECT_EQ(capturer->starts, 0);

    access = MicrophoneAccess::NotDetermined;
    gated->startCapture();
    ASSERT_TRUE(answer);
    answer(true);
    queue.runPending();
    EXPECT_EQ(capturer->starts, 1) << "granted at the prompt starts the capture";
    gated->cancelCapture();

    // The stop comes before the answer here. The late grant must find the dictation over, so
    // starts stays at 1 from the earlier one.
    gated->startCapture();
    gated->stopCapture([](DictationStopOutcome) {});
    answer(true);
    queue.runPending();
    EXPECT_EQ(capturer->starts, 1) << "a grant after the dictation ended opens nothing";
    EXPECT_FALSE(gated->isRecordingInProgress());
}

// One piece fails in the middle, and the text of the other must not be used alone: "tail" is
// dropped and the one-shot engine gets the whole recording, 16 + 2 seconds or 288000 samples.
TEST_F(WhisperSTTReaderTest, ParakeetRunsLiveAndAFailedPieceFallsBackToTheOneShotEngineWithEverything)
{
    model = Model::Parakeet;
    auto reader = make();
    reader->startCapture();
    ASSERT_TRUE(reader->isLive());
    ASSERT_EQ(pieceEngines.size(), 1u);
    auto engine = pieceEngines[0];
    capturer->hear(speech(16));
    // Time stands still until the queue is advanced; this step gives the reader its chance to look
    // at the new sound and send a piece.
    queue.advance(0.15);
    ASSERT_EQ(engine->sent.size(), 1u) << "the first piece is recognised while recording";
    engine->failure = "worker crashed";
    engine->answer(PieceRecognition::failure());

    capturer->hear(speech(2));
    std::optional<DictationStopOutcome> outcome;
    reader->stopCapture([&outcome](DictationStopOutcome o) { outcome = o; });
    ASSERT_EQ(engine->sent.size(), 2u);
    engine->answer(PieceRecognition::text("tail"));
    runBackground();
    EXPECT_EQ(outcome, DictationStopOutcome::transcript("hello world"));
    EXPECT_EQ(jobs, (std::vector<std::size_t> {std::size_t(18 * rate)}));
    EXPECT_FALSE(reader->lastLiveReport()) << "no report after a failed piece";
}

TEST_F(WhisperSTTReaderTest, ALiveDictationJoinsItsPiecesAndHidesTheRawText)
{
    model = Model::Parakeet;
    auto reader = make();
    reader->startCapture();
    capturer->hear(speech(3));
    queue.advance(0.15);
    std::optional<DictationStopOutcome> outcome;
    reader->stopCapture([&outcome](DictationStopOutcome o) { outcome = o; });
    pieceEngines[0]->answer(PieceRecognition::text("spoken words"));
    EXPECT_EQ(outcome, DictationStopOutcome::transcript("spoken words"));
    ASSERT_TRUE(reader->lastLiveReport());
    EXPECT_EQ(reader->lastLiveReport()->pieces, 1);
    EXPECT_EQ(reader->lastLiveReport()->rawText, "");
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(spooledFiles(), 0);
}

TEST_F(WhisperSTTReaderTest, WhisperOrAMissingWorkerDoesNotRunLive)
{
    // Taken out before make() copies the paths. Without the worker program a Parakeet dictation
    // does not run live, even with its model ready.
    binaries.residentParakeet.reset();
    model = Model::Parakeet;
    auto reader = make();
    reader->startCapture();
    EXPECT_FALSE(reader->isLive());
    reader->cancelCapture();

    model = Model::Whisper;
    reader->startCapture();
    EXPECT_FALSE(reader->isLive());
    ASSERT_EQ(whisperEngines.size(), 1u);
    runBackground();
    EXPECT_EQ(whisperEngines[0]->warmUps, 1) << "the Whisper server is warmed at the start";
}

// Asking again with the same files and program gives the same engine. One changed path, here the
// token file, is enough to shut the old engine down and make a new one.
TEST_F(WhisperSTTReaderTest, ResidentEnginesAreReusedReplacedAndLetGoOnPressureOnlyWhenIdle)
{
    auto reader = make();
    auto first = reader->residentEngine(parakeetFiles, *binaries.residentParakeet);
    EXPECT_EQ(reader->residentEngine(parakeetFiles, *binaries.residentParakeet), first);
    auto otherTokens = parakeetFiles;
    otherTokens.tokens = dir.filePath("other-tokens.txt");
    auto second = reader->residentEngine(otherTokens, *binaries.residentParakeet);
    EXPECT_NE(second, first);
    EXPECT_EQ(pieceEngines[0]->shutdowns, 1);
    reader->whisperEngine(whisperFile, *binaries.residentWhisper);
    reader->whisperEngine(dir.filePath("other.bin"), *binaries.residentWhisper);
    // Four engines have been made so far, yet pressure and wake are each observed once: the
    // observers do not multiply with the engines.
    EXPECT_EQ(pressure.observeCount(), 1);
    EXPECT_EQ(wake.observeCount(), 1);

    // A Whisper dictation drops the worker and takes the server for its model.
    reader->startCapture();
    EXPECT_EQ(pieceEngines[1]->shutdowns, 1);
    // Engine 0 was for whisperFile and engine 1 for other.bin. The dictation needs whisperFile
    // again, engine 0 has been replaced by then, and so a third one is made at index 2.
    ASSERT_EQ(whisperEngines.size(), 3u);
    pressure.rise();
    EXPECT_EQ(whisperEngines[2]->shutdowns, 0) << "a dictation under way keeps its engines";
    reader->cancelCapture();
    pressure.rise();
    EXPECT_EQ(whisperEngines[2]->shutdowns, 1);
    EXPECT_EQ(reader->whisperEngine(whisperFile, *binaries.residentWhisper), whisperEngines[2])
        << "the holder stays; the engine starts again on its next use";

    wake.wake();
    runBackground();
    EXPECT_EQ(whisperEngines[2]->refreshes, 1);
}

TEST_F(WhisperSTTReaderTest, TestSwitchesAreClampedAndHintWordsCounted)
{
    auto reader = make();
    // Values out of range are pulled to the nearest limit: 9 failures become 5 and -1 swallowed
    // starts become 0.
    reader->setFailNextEngineStarts(9);
    reader->setSwallowNextStarts(-1);
    EXPECT_EQ(capturer->failNextStarts, 5);
    EXPECT_EQ(capturer->swallowNextStarts, 0);
    QStringList many;
    for (int i = 0; i < 250; ++i)
        many << QString("word%1").arg(i);
    reader->hintProvider = [&many] { return many; };
    EXPECT_EQ(reader->currentHintWordCount(), 100);
    reader->hintProvider = [] { return QStringList {" ", ""}; };
    EXPECT_EQ(reader->currentHintWordCount(), 0);
    // The last two paths are set and the first two are empty, which is not enough to count as
    // available.
    EXPECT_FALSE(WhisperSTTReader::isEngineAvailable({std::nullopt, std::nullopt, QString("v"), QString("s")}));
}

namespace {

/// A file system whose extended attributes hang while held, as a file on a
/// stalled disk would; asks from the test's (main) thread are counted, never held.
class GatedAttributes final : public ferrick::platform::ExtendedAttributes
{
public:
    // Counts each call, then holds it on any thread but the main one. The main thread returns at
    // once: if it were held, it could not get to release(), and the test would hang instead of
    // failing on mainThreadSets().
    Result set(int, const QString &, const QByteArray &) override
    {
        std::unique_lock guard(m_lock);
        ++m_sets;
        if (std::this_thread::get_id() == m_main) {
            ++m_mainThreadSets;
            return Result::Ok;
        }
        ++m_heldSets;
        m_wake.notify_all();
        // Waiting gives up m_lock, so the counters can still be read and release() can get in. The
        // predicate covers wake-ups without cause and lets calls made after release() straight
        // through.
        m_wake.wait(guard, [this] { return !m_held; });
        return Result::Ok;
    }
    std::optional<QByteArray> get(const QString &, const QString &, int, bool *unsupported = nullptr) override
    {
        if (unsupported)
            *unsupported = false;
        return QByteArrayLiteral("1");
    }
    void release()
    {
        const std::lock_guard guard(m_lock);
        m_held = false;
        m_wake.notify_all();
    }
    int sets() { return read(m_sets); }
    int heldSets() { return read(m_heldSets); }
    int mainThreadSets() { return read(m_mainThreadSets); }

private:
    // Takes a reference and copies the value under the lock; passing the value itself would read
    // it before the lock is held.
    int read(const int &field)
    {
        const std::lock_guard guard(m_lock);
        return field;
    }

    int m_sets = 0;
    int m_heldSets = 0;
    int m_mainThreadSets = 0;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_held = true;
    // Taken when the object is made, so it has to be made on the test's main thread.
    const std::thread::id m_main = std::this_thread::get_id();
};

/// The 44-byte header's data size and the file's length after it.
std::pair<qint64, qint64> headerAndBody(const QString &path)
{
    // A file that cannot be opened or is shorter than its header gives {-1, -1}, a pair no
    // readable file can produce.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    const QByteArray header = file.read(44);
    if (header.size() < 44)
        return {-1, -1};
    // The data size sits at offset 40, lowest byte first. Unsigned bytes keep values from 0x80 up
    // from turning negative, and widening before the shift leaves room for the top byte.
    const auto *b = reinterpret_cast<const unsigned char *>(header.constData() + 40);
    const qint64 data = qint64(b[0]) | qint64(b[1]) << 8 | qint64(b[2]) << 16 | qint64(b[3]) << 24;
    return {data, file.size() - 44};
}

class WhisperSTTReaderThreadTest : public WhisperSTTReaderTest
{
protected:
    /// Runs the main queue and the recognition jobs until `done` holds.
    bool pumpUntil(const std::function<bool()> &done)
    {
        // The limit of 10 seconds turns a hang into a failed check. done() is asked once more at
        // the end, so a condition met in the last round still counts.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            runBackground();
            std::this_thread::yield();
        }
        return done();
    }

    /// Starts a dictation on the capture thread and lets it hear a second.
    void startHearing(WhisperSTTReader &reader)
    {
        reader.startCapture();
        // The empty job runs behind the start queued before it, so sync() returns once the start
        // is through. What the start posted to the main queue is then run before sound arrives.
        captureThread->sync([] {});
        queue.runPending();
        capturer->hear(speech(1));
    }
};

} // namespace

TEST_F(WhisperSTTReaderThreadTest, AStopMakesTheFileWholeOnTheCaptureThreadBeforeRecognitionStarts)
{
    auto attributes = std::make_shared<GatedAttributes>();
    // A failed ASSERT leaves the test early; without this release the capture thread would stay in
    // set() for good.
    const auto letGo = qScopeGuard([&] { attributes->release(); });
    spool = std::make_shared<RecordingSpool>(dir.filePath("spool"), [] { return double(::time(nullptr)); }, attributes);
    // The first slice is lost, so the kept file carries the incomplete marker.
    spool->setWriteFailureForTesting([](std::int64_t index) { return index == 0; });
    captureThread = std::make_unique<ferrick::platform::SerialQueue>(QStringLiteral("mic-test"));
    model = Model::NotChosen; // the recording is kept
    auto reader = make();
    startHearing(*reader);
    ASSERT_TRUE(capturer->spool);
    EXPECT_FALSE(capturer->spool->append(speech(0.5))) << "a slice lost on the way";

    std::optional<DictationStopOutcome> outcome;
    reader->stopCapture([&outcome](DictationStopOutcome o) { outcome = o; });
    // The file's last write hangs: the main thread goes on meanwhile.
    EXPECT_TRUE(pumpUntil([&] {
        return attributes->heldSets() > 0 || attributes->mainThreadSets() > 0;
    }));
    EXPECT_EQ(attributes->mainThreadSets(), 0) << "the main thread finished the spool file";
    queue.runPending();
    EXPECT_FALSE(outcome) << "recognition waits for the whole file";
    EXPECT_FALSE(reader->isRecordingInProgress());

    attributes->release();
    // Only the capture thread is waited for here; the main queue is not run until the file has
    // been read back.
    captureThread->sync([] {});
    // Whole before the main thread ran again: a quit here loses nothing.
    const QStringList files = QDir(dir.filePath("spool")).entryList({"*.wav"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const auto [data, body] = headerAndBody(dir.filePath("spool/" + files.front()));
    EXPECT_EQ(data, body) << "the header counts every byte";
    // Needed besides the comparison, because headerAndBody() gives -1 for both halves on failure,
    // and those are equal too.
    EXPECT_GT(body, 0);

    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, DictationStopOutcome::noModel());
    const auto kept = spool->pending();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(reader->lastKeptRecordingID(), kept[0].id);
    EXPECT_TRUE(kept[0].isIncomplete);
    EXPECT_EQ(attributes->sets(), 1) << "sealed once";
}

TEST_F(WhisperSTTReaderThreadTest, ARecognisedRecordingIsDeletedOnTheCaptureThreadAfterItsText)
{
    captureThread = std::make_unique<ferrick::platform::SerialQueue>(QStringLiteral("mic-test"));
    auto reader = make();
    startHearing(*reader);
    std::optional<DictationStopOutcome> outcome;
    reader->stopCapture([&outcome](DictationStopOutcome o) { outcome = o; });
    // Waits for the work the stop has queued on the capture thread, so the blocking job below
    // lands behind it and not in front.
    captureThread->sync([] {});

    // The capture thread is busy (a sound server that does not answer).
    std::mutex lock;
    std::condition_variable wake;
    bool busy = true;
    // Occupies the serial queue until busy is cleared. A deletion queued from now on has to wait
    // behind it, while one done by the main thread would show at once in the file count.
    captureThread->async([&] {
        std::unique_lock guard(lock);
        wake.wait(guard, [&] { return !busy; });
    });
    // Covers an early return from the ASSERT below, which would leave the capture thread waiting
    // on locals that are about to go.
    const auto letGo = qScopeGuard([&] {
        const std::lock_guard guard(lock);
        busy = false;
        wake.notify_all();
    });
    ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, DictationStopOutcome::transcript("hello world"));
    EXPECT_EQ(spooledFiles(), 1) << "the main thread deleted the spool file";
    {
        // The braces give the lock back before sync(): the blocked job must take it again to leave
        // its wait, and sync() would otherwise never return.
        const std::lock_guard guard(lock);
        busy = false;
        wake.notify_all();
    }
    captureThread->sync([] {});
    EXPECT_EQ(spooledFiles(), 0);
}
