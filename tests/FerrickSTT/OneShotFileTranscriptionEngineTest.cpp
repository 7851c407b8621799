/*
 * Follows the one-shot engine from its time limits through prepare() to a finished recognition,
 * and checks how a recovered recording's text is saved. prepare() asks the model and binaries
 * providers afresh, so a test can change what they return between calls. recognize() answers
 * through a callback, and the test has to run the main queue until that answer is in. The tests
 * that run the real whisper-cli are skipped where it was not built.
 */
#include "FerrickSTT/FileTranscriber.h"
#include "FerrickSTT/OneShotFileTranscriptionEngine.h"
#include "FerrickSTT/RecoveredRecordingSaver.h"
#include "FerrickSTT/WavWriter.h"

#include "RealTimeMainQueue.h"
#include "WhisperTestModel.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace ferrick::stt;
using Pace = FileTranscriptionPace;

namespace {

// One row of the limits table: pace, engine and audio length go in, the deadline in seconds and
// the presence of a progress watch are expected back. The name ends up in the test's name, so it
// may hold only letters, digits and underscores.
struct LimitCase {
    const char *name;
    Pace pace;
    STTEngine engine;
    double audioSeconds;
    double deadline;
    bool watchesProgress;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LimitCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const LimitCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileEngineLimits : public testing::TestWithParam<LimitCase>
{
};

} // namespace

TEST_P(FileEngineLimits, DeadlineFollowsThePaceAndTheEngine)
{
    const LimitCase &c = GetParam();
    const auto limits = OneShotFileTranscriptionEngine::limits(c.pace, c.engine, c.audioSeconds, {}, {});
    EXPECT_DOUBLE_EQ(limits.deadlineSeconds, c.deadline);
    EXPECT_EQ(limits.progress.has_value(), c.watchesProgress);
    // The check above does not end the test when it fails, so this guard keeps an empty optional
    // from being read.
    if (limits.progress) {
        EXPECT_EQ(limits.progress->stallSeconds, 60);
        EXPECT_EQ(limits.progress->pollSeconds, 1);
    }
}

// The file pace gives 600 s for 1200 s of audio but still 60 s for one minute, so a short file
// gets more than that same half. A length that is not a number gets the 300 s of the short Whisper
// recording; carried into the deadline, it would make each comparison with the elapsed time false.
// A watch is expected only where the dictation pace meets Whisper.
INSTANTIATE_TEST_SUITE_P(
    Rows, FileEngineLimits,
    testing::Values(LimitCase {"TwentyMinuteFile", Pace::File, STTEngine::Whisper, 1200, 600, false},
                    LimitCase {"MinuteFile", Pace::File, STTEngine::Parakeet, 60, 60, false},
                    LimitCase {"RecoveredWhisper", Pace::Dictation, STTEngine::Whisper, 20, 300, true},
                    LimitCase {"RecoveredWhisperLong", Pace::Dictation, STTEngine::Whisper, 200, 900, true},
                    LimitCase {"RecoveredParakeet", Pace::Dictation, STTEngine::Parakeet, 20, 60, false},
                    LimitCase {"NotANumber", Pace::Dictation, STTEngine::Whisper, std::nan(""), 300, true}),
    [](const testing::TestParamInfo<LimitCase> &i) { return i.param.name; });

TEST(OneShotFileTranscriptionEngine, PreparesOnlyWithTheModelsFilesAndItsProgram)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("parakeet");
    QDir().mkpath(folder);
    const auto files = ParakeetEngine::ModelFiles::inDirectory(folder);
    // Empty files are enough for the Ready answer below; their content plays no part in it.
    for (const QString &file : files.all()) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ModelResolution resolution {ModelResolution::Ready {ResolvedTranscriptionModel::parakeet(files)}};
    STTBinaries binaries;
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue {clock};
    OneShotFileTranscriptionEngine::Dependencies d;
    // Both providers capture by reference, so the assignments further down reach the engine
    // without building a new one. The captured variables are declared before the engine and so
    // outlive it.
    d.modelProvider = [&resolution] { return resolution; };
    d.binariesProvider = [&binaries] { return binaries; };
    d.mainQueue = &queue;
    OneShotFileTranscriptionEngine engine(std::move(d));
    using Kind = FileTranscriptionEngine::Readiness::Kind;

    EXPECT_EQ(engine.prepare().kind, Kind::EngineUnavailable);
    binaries.parakeet = "/bin/true";
    EXPECT_EQ(engine.prepare().kind, Kind::Ready);
    // One absent file out of the set is enough to turn Ready into ModelMissing, and the earlier
    // Ready answer is not kept.
    QFile::remove(files.joiner);
    const auto missing = engine.prepare();
    EXPECT_EQ(missing.kind, Kind::ModelMissing);
    EXPECT_EQ(missing.modelName, "parakeet parakeet");
    resolution = {ModelResolution::Missing {WhisperModelID::Small}};
    EXPECT_EQ(engine.prepare().modelName, "Small");
    resolution = {ModelResolution::NotChosen {}};
    EXPECT_EQ(engine.prepare().kind, Kind::ModelNotChosen);
}

TEST(RecoveredRecordingSaver, CopiesRecordsThenStoresTheTrimmedTextAsANote)
{
    // The three sinks write to one list, so the checks cover their order as well as their text.
    std::vector<QString> calls;
    auto copy = [&calls](const QString &t) { calls.push_back("copy:" + t); };
    auto history = [&calls](const QString &t) { calls.push_back("history:" + t); };
    // Holds the note's callback, so the test decides when the store answers and can look at the
    // state before that.
    std::function<void(bool)> pendingNote;
    auto note = [&calls, &pendingNote](const QString &t, std::function<void(bool)> done) {
        calls.push_back("note:" + t);
        pendingNote = std::move(done);
    };
    // The 1000 is the time handed to the formatter below, and it comes back in the note's heading
    // as "Dictation at 1000".
    const RecoveredRecording recording {{}, {}, 1000, 5, false};
    auto when = [](double at) { return QString("at %1").arg(at); };
    std::vector<bool> answers;
    auto answered = [&answers](bool stored) { answers.push_back(stored); };

    // Text that is blank after trimming reaches none of the three sinks, and the caller hears
    // false at once.
    RecoveredRecordingSaver::save(" \n ", recording, when, note, history, copy, answered);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(answers, std::vector<bool> {false});

    answers.clear();
    // An empty history function is left out and not called, which is why two entries are expected
    // here and three further down.
    RecoveredRecordingSaver::save("  hello there\n", recording, when, note, {}, copy, answered);
    EXPECT_EQ(calls, (std::vector<QString> {"copy:hello there", "note:Dictation at 1000\n\nhello there"}));
    EXPECT_TRUE(answers.empty()) << "the note's store answers later";
    ASSERT_TRUE(pendingNote);
    pendingNote(false);
    EXPECT_EQ(answers, std::vector<bool> {false}) << "the note's answer";
    calls.clear();
    // With a history given, it is called second, after the copy and before the note.
    RecoveredRecordingSaver::save("x", recording, when, note, history, copy, answered);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "history:x");
}

namespace {

/// The engine on the built whisper-cli with `model` chosen.
OneShotFileTranscriptionEngine::Dependencies realWhisperDependencies(const QString &model,
                                                                     ferrick::platform::MainQueue &queue,
                                                                     const QString &temporary)
{
    OneShotFileTranscriptionEngine::Dependencies d;
    // The path is captured by value because the provider is called after this function has
    // returned.
    d.modelProvider = [model] { return ModelResolution {ModelResolution::Ready {ResolvedTranscriptionModel::whisper(model)}}; };
    d.binariesProvider = [] {
        STTBinaries b;
        b.whisper = ferrick::whispertest::whisperCliPath();
        return b;
    };
    // Only the address is stored, so the caller's queue must outlive the engine. The tests below
    // declare the queue first for that reason.
    d.mainQueue = &queue;
    d.temporaryDirectory = temporary;
    return d;
}

} // namespace

TEST(OneShotFileTranscriptionEngine, RecognisesADecodedFileWithTheRealWhisperProgram)
{
    if (!QFile::exists(ferrick::whispertest::whisperCliPath()))
        GTEST_SKIP() << "whisper-cli was not built";
    const QString failure = ferrick::whispertest::ensureModel();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    QTemporaryDir dir;
    // Two seconds of a 220 Hz tone at 16000 samples a second, matching the length of 2 passed to
    // recognize(). It holds no speech; the expected words are what the test model gives.
    std::vector<float> tone(16000 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.3 * std::sin(2 * M_PI * 220 * double(i) / 16000));
    const QString wav = WavWriter::write16kMonoWav(tone, dir.path());
    ASSERT_FALSE(wav.isEmpty());

    fakes::RealTimeMainQueue queue;
    OneShotFileTranscriptionEngine::Dependencies d =
        realWhisperDependencies(ferrick::whispertest::modelPath(), queue, dir.path());
    // Adds a full stop that the model's own words lack, so "hello world." shows that the clean-up
    // ran.
    d.cleanupProvider = [] { return DictationTidy([](const QString &t) { return t + "."; }); };
    OneShotFileTranscriptionEngine engine(std::move(d));
    ASSERT_EQ(engine.prepare().kind, FileTranscriptionEngine::Readiness::Kind::Ready);
    std::optional<DictationStopOutcome> result;
    engine.recognize(wav, 2, FileTranscriptionPace::File, [&result](DictationStopOutcome outcome) { result = outcome; });
    // The result is set by a callback delivered while the queue runs; blocking here without
    // running it would leave the result empty.
    ASSERT_TRUE(queue.runUntil([&] { return result.has_value(); }, 120));
    EXPECT_EQ(*result, DictationStopOutcome::transcript("hello world.")) << "the model's words, through the clean-up";
}

// A model file of the right size but foreign content, reached directly or
// through a link, makes whisper-cli give up loading it (exit 3): the run is an
// engine failure marked as the model's, never silence.
class UnloadableWhisperModel : public testing::TestWithParam<bool> {};

TEST_P(UnloadableWhisperModel, IsToldApartFromSilence)
{
    if (!QFile::exists(ferrick::whispertest::whisperCliPath()))
        GTEST_SKIP() << "whisper-cli was not built";
    const QString failure = ferrick::whispertest::ensureModel();
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    QTemporaryDir dir;
    // The size is taken from the working test model, so that the foreign file differs in content
    // and not in length.
    const qint64 size = QFileInfo(ferrick::whispertest::modelPath()).size();
    QFile garbage(dir.filePath("ggml-large-v3-turbo.bin.data"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    QByteArray bytes(size, '\0');
    // The bytes run 7, 138, 13 and so on. As 131 is odd, each stretch of 256 bytes holds every
    // byte value once.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) & 0xff);
    ASSERT_EQ(garbage.write(bytes), size);
    garbage.close();
    QString model = dir.filePath("ggml-large-v3-turbo.bin");
    // In both cases the engine is given the same model name. The link leaves the bytes under the
    // .data name, the rename moves them.
    if (GetParam())
        ASSERT_TRUE(QFile::link(garbage.fileName(), model));
    else
        ASSERT_TRUE(QFile::rename(garbage.fileName(), model));
    // One second at a constant level; what it holds does not matter, since the model fails to
    // load.
    const QString wav = WavWriter::write16kMonoWav(std::vector<float>(16000, 0.2f), dir.path());

    fakes::RealTimeMainQueue queue;
    OneShotFileTranscriptionEngine engine(realWhisperDependencies(model, queue, dir.path()));
    const auto readiness = engine.prepare();
    // prepare() still answers Ready for the foreign file; only the run itself shows that the model
    // cannot be loaded.
    ASSERT_EQ(readiness.kind, FileTranscriptionEngine::Readiness::Kind::Ready);
    EXPECT_EQ(readiness.modelName, "Large v3 Turbo");
    std::optional<DictationStopOutcome> result;
    engine.recognize(wav, 1, FileTranscriptionPace::File, [&result](DictationStopOutcome outcome) { result = outcome; });
    ASSERT_TRUE(queue.runUntil([&] { return result.has_value(); }, 120));
    EXPECT_EQ(*result, DictationStopOutcome::modelNotLoaded());
    EXPECT_EQ(FileTranscriber::failureAfter(*result, readiness.modelName).kind,
              FileTranscriber::Failure::Kind::ModelNotLoaded);
}

INSTANTIATE_TEST_SUITE_P(Files, UnloadableWhisperModel, testing::Values(false, true),
                         [](const auto &info) { return info.param ? "LinkToAForeignFile" : "ForeignFile"; });
