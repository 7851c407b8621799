// The one-shot recognisers against the real programs of the application folder
// (our sherpa-onnx-offline, whisper-cli) and generated tiny models.

#include "FerrickSTT/ParakeetOneShot.h"
#include "FerrickSTT/ParakeetSlicing.h"
#include "FerrickSTT/WhisperOneShot.h"
#include "FerrickSTT/WhisperRecognizing.h"

#include "FerrickSTT/WhisperTestModel.h"
#include "voxworker/TestModels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <random>

using namespace ferrick;
using namespace ferrick::stt;

namespace {

/// A canonical 16 kHz mono WAV of `seconds` of noise.
QString noiseWav(const QString &path, double seconds)
{
    // One second gives 16000 frames, hence 32000 bytes of 16-bit samples after the header.
    const auto frames = static_cast<std::int64_t>(seconds * 16000);
    QByteArray bytes = ParakeetSlicing::canonicalHeader(frames);
    // A fixed seed gives the same samples on every run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> amplitude(-8000, 8000);
    for (std::int64_t i = 0; i < frames; ++i) {
        char raw[2];
        // WAV samples are little-endian whatever the host's byte order.
        qToLittleEndian(static_cast<qint16>(amplitude(random)), raw);
        bytes.append(raw, 2);
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Returns true when the caller has to skip. With CI set in the environment a missing program is
// also recorded as a failure, so a build that lacks it cannot pass unnoticed.
bool skipWithoutProgram(const QString &program)
{
    if (QFile::exists(program))
        return false;
    if (qEnvironmentVariableIsSet("CI"))
        ADD_FAILURE() << program.toStdString() << " is missing";
    return true;
}

class ParakeetProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns only from the function it stands in, so it must be here and not in
        // the helper; skipping in SetUp keeps the test body from running.
        if (skipWithoutProgram(voxtest::sherpaOnnxOfflinePath()))
            GTEST_SKIP() << "sherpa-onnx-offline is not built";
        // The helper reports problems as text, and an empty string means the models are ready.
        ASSERT_EQ(voxtest::ensureTestModels(), QString());
    }
    QTemporaryDir folder;
    // Each variant is a directory of model files, so a test picks a working or a broken model by
    // name.
    ParakeetEngine::ModelFiles model(const char *variant) const
    {
        return ParakeetEngine::ModelFiles::inDirectory(voxtest::testModelDir(QString::fromLatin1(variant)));
    }
};

TEST_F(ParakeetProgramTest, RecognisesAShortRecordingInOneRun)
{
    const QString wav = noiseWav(folder.filePath(QStringLiteral("short.wav")), 1.0);
    EXPECT_EQ(runParakeet(voxtest::sherpaOnnxOfflinePath(), model("good"), wav, 60, folder.path()),
              DictationStopOutcome::transcript(QStringLiteral("hello world")));
}

// The tiny model answers "hello world" once per run, so the three repetitions show that 35 seconds
// were cut into three pieces and their texts joined with spaces, in one result.
TEST_F(ParakeetProgramTest, LongRecordingRunsPieceByPieceAndLeavesNoPieceFiles)
{
    const QString wav = noiseWav(folder.filePath(QStringLiteral("long.wav")), 35.0);
    EXPECT_EQ(runParakeet(voxtest::sherpaOnnxOfflinePath(), model("good"), wav, 60, folder.path()),
              DictationStopOutcome::transcript(QStringLiteral("hello world hello world hello world")));
    // The pieces are written to the folder passed to the run. The pattern matches their names but
    // not long.wav, which may remain.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("ferrick-stt-*")}, QDir::Files), QStringList());
}

TEST_F(ParakeetProgramTest, ModelThatCannotLoadIsAnEngineFailure)
{
    // The library ends the program itself (status 255) for this model, before
    // the program can answer with its own status: an engine failure, never silence.
    const QString wav = noiseWav(folder.filePath(QStringLiteral("short.wav")), 1.0);
    EXPECT_EQ(runParakeet(voxtest::sherpaOnnxOfflinePath(), model("no-pred-hidden"), wav, 60, folder.path()),
              DictationStopOutcome::engineFailure());
}

class WhisperCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (skipWithoutProgram(whispertest::whisperCliPath()))
            GTEST_SKIP() << "whisper-cli is not built";
        ASSERT_EQ(whispertest::ensureModel(), QString());
    }
    QTemporaryDir folder;

    // A complete request for a run without a resident engine or prompt; tests change single fields
    // afterwards.
    WhisperRunRequest request(const QString &wav)
    {
        WhisperRunRequest r;
        r.binary = whispertest::whisperCliPath();
        r.modelPath = whispertest::modelPath();
        r.wavPath = wav;
        r.language = STTLanguage::automatic();
        r.deadlineSeconds = 300;
        r.progress = ProgressWatch {60, 1};
        r.audioSeconds = 1;
        return r;
    }
};

// The run deletes its input, so every run of the real program needs a WAV file of its own.
TEST_F(WhisperCliTest, OneShotRunReadsTheTranscriptAndTheDetectedLanguage)
{
    const QString wav = noiseWav(folder.filePath(QStringLiteral("a.wav")), 1.0);
    const auto result = runWhisper(request(wav));
    EXPECT_EQ(result.outcome, DictationStopOutcome::transcript(QStringLiteral("hello world")));
    EXPECT_EQ(result.detectedLanguage, QStringLiteral("en"));
    EXPECT_FALSE(result.retried);
    EXPECT_EQ(result.logLine, QStringLiteral("code-switch hint: builtin=no words=0 retry=no"));
    EXPECT_FALSE(QFile::exists(wav)) << "the run removes its WAV file";
}

/// A resident engine that answers from a script of results.
class ScriptedResident final : public WhisperRecognizing
{
public:
    // Consumed from the front, one per transcribe call; a script must hold at least as many
    // answers as the run will ask for.
    std::vector<WhisperResidentResult> answers;
    // The prompt of every call in order, with nullopt for a call without one. This is how a test
    // sees what a retry changed.
    std::vector<std::optional<QString>> prompts;
    WhisperResidentResult transcribe(const QString &, const STTLanguage &, const std::optional<QString> &prompt,
                                     double) override
    {
        prompts.push_back(prompt);
        auto next = answers.front();
        answers.erase(answers.begin());
        return next;
    }
    void warmUp() override {}
    void refreshAfterSleep() override {}
    void shutdown() override {}
};

// Only unavailability leads to the program: the transcript can only come from whisper-cli, since
// the script holds no text.
TEST_F(WhisperCliTest, UnavailableResidentEngineFallsBackToTheOneShotProgram)
{
    ScriptedResident resident;
    resident.answers = {WhisperResidentResult::unavailable(QStringLiteral("no Whisper server"))};
    auto r = request(noiseWav(folder.filePath(QStringLiteral("b.wav")), 1.0));
    // The request holds a plain pointer, so the resident must outlive the run.
    r.resident = &resident;
    EXPECT_EQ(runWhisper(r).outcome, DictationStopOutcome::transcript(QStringLiteral("hello world")));
}

// One request is reused with a different resident each time. The scripted engine ignores the WAV
// path, so the four runs can share one file name.
TEST(WhisperOneShot, ResidentAnswersDecideWithoutTheProgram)
{
    QTemporaryDir folder;
    WhisperRunRequest r;
    r.binary = folder.filePath(QStringLiteral("absent-whisper-cli")); // a start would fail
    r.wavPath = noiseWav(folder.filePath(QStringLiteral("c.wav")), 0.1);
    r.language = STTLanguage::automatic();
    r.prompt = QStringLiteral("Jira, Zoom");

    ScriptedResident latin;
    // Latin letters with the detected language "ru" trigger a second attempt. Its Cyrillic text
    // replaces the first, but it names no language, so "ru" is kept from the first answer.
    latin.answers = {WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("privet kak dela")), QStringLiteral("ru")}),
                     WhisperResidentResult::answer({DictationStopOutcome::transcript(QString::fromUtf8("привет как дела")), std::nullopt})};
    r.resident = &latin;
    auto result = runWhisper(r);
    EXPECT_TRUE(result.retried);
    EXPECT_EQ(result.outcome, DictationStopOutcome::transcript(QString::fromUtf8("привет как дела")));
    EXPECT_EQ(result.detectedLanguage, QStringLiteral("ru"));
    // The retry drops the prompt: the first call carries "Jira, Zoom", the second none.
    EXPECT_EQ(latin.prompts, (std::vector<std::optional<QString>> {r.prompt, std::nullopt}));

    ScriptedResident silentRetry;
    // The retry happens here too, but its silence loses against the words already heard.
    silentRetry.answers = {WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("privet")), QStringLiteral("ru")}),
                           WhisperResidentResult::answer({DictationStopOutcome::silence(), std::nullopt})};
    r.resident = &silentRetry;
    result = runWhisper(r);
    EXPECT_TRUE(result.retried);
    EXPECT_EQ(result.outcome, DictationStopOutcome::transcript(QStringLiteral("privet"))) << "silence never replaces words";

    ScriptedResident english;
    // A single answer is enough: Latin text is expected for English, so no second call is made.
    english.answers = {WhisperResidentResult::answer({DictationStopOutcome::transcript(QStringLiteral("hello")), QStringLiteral("en")})};
    r.resident = &english;
    r.language = STTLanguage::fromCode(QStringLiteral("en"));
    EXPECT_FALSE(runWhisper(r).retried);

    ScriptedResident timedOut;
    timedOut.answers = {WhisperResidentResult::timedOut()};
    r.resident = &timedOut;
    EXPECT_EQ(runWhisper(r).outcome, DictationStopOutcome::engineFailure()) << "no one-shot run after a time-out";
}

} // namespace
