/*
 * Runs the transcriber on small files written to disk, with a scripted engine in place of real
 * speech recognition, and checks what it reports. The fixture's `run` starts one transcription,
 * collects its stages and pumps the Qt event loop until the result callback has fired, so each
 * test reads as a plain call. Tests set the engine's readiness and answer before a run, and
 * afterwards check the result, the message shown to people and that the temporary folder is empty
 * again. The last test covers the text helpers of the transcript document and needs no engine.
 */
#include "FerrickSTT/FileTranscriber.h"
#include "FerrickSTT/FileTranscriptDocument.h"
#include "FerrickSTT/WavWriter.h"
#include "Platform/QtMainQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

// Gives the preset answer inside recognize() itself, so a run's outcome depends only on what the
// test set beforehand.
class ScriptedEngine final : public FileTranscriptionEngine
{
public:
    Readiness readiness;
    DictationStopOutcome answer = DictationStopOutcome::transcript(QStringLiteral("hello there"));
    QStringList seen;
    bool wavExistedWhileRecognising = false;

    Readiness prepare() override { return readiness; }
    void recognize(const QString &wavPath, double audioSeconds, FileTranscriptionPace,
                   std::function<void(DictationStopOutcome)> done) override
    {
        seen << wavPath;
        // Must be read before `done`: once the run is over the temporary folder is expected to be
        // empty, so a later check would miss the file.
        wavExistedWhileRecognising = QFile::exists(wavPath);
        done(answer);
    }
};

class FileTranscriberTest : public testing::Test
{
protected:
    // Turns the callback interface into a blocking call. Stages of successive runs pile up in
    // `stages`, which is not cleared here.
    FileTranscriber::Result run(const QString &path)
    {
        std::optional<FileTranscriber::Result> result;
        transcriber.transcribe(path, FileTranscriptionPace::File, [this](FileTranscriber::Stage s) { stages.push_back(s); },
                               [&](FileTranscriber::Result r) { result = r; });
        QElapsedTimer timer;
        timer.start();
        // The 60 s limit makes a transcription that never reports fail the test instead of hanging
        // it.
        while (!result && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        EXPECT_TRUE(result);
        // After a time-out there is no result to return, so a no-speech failure takes its place
        // and the caller still gets a valid variant.
        return result.value_or(FileTranscriber::Failure{FileTranscriber::Failure::Kind::NoSpeech, {}, {}});
    }

    QTemporaryDir source, temporary;
    ferrick::platform::QtMainQueue queue;
    std::shared_ptr<ScriptedEngine> engine = std::make_shared<ScriptedEngine>();
    // Built from the folder, queue and engine above, so it has to be declared after them; it is
    // then also destroyed before them.
    FileTranscriber transcriber{FileTranscriptionPolicy{}, engine, queue, temporary.path()};
    std::vector<FileTranscriber::Stage> stages;
};

} // namespace

TEST_F(FileTranscriberTest, DecodesThenRecognisesAndCleansUp)
{
    // 32000 samples at 16 kHz are 2.0 s, the length expected below both in the transcript and in
    // the last stage.
    const QString wav = WavWriter::write16kMonoWav(std::vector<float>(32000, 0.1f), source.path());
    const auto result = run(wav);
    ASSERT_TRUE(std::holds_alternative<FileTranscriber::Transcript>(result));
    const auto transcript = std::get<FileTranscriber::Transcript>(result);
    EXPECT_EQ(transcript.text, "hello there");
    EXPECT_EQ(transcript.audioSeconds, 2.0);
    EXPECT_EQ(transcript.sourceFilename, QFileInfo(wav).fileName());
    EXPECT_TRUE(engine->wavExistedWhileRecognising);
    // The input lives in `source`, so anything left here would have been written by the run.
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.back(), (FileTranscriber::Stage{FileTranscriber::Stage::Kind::Transcribing, 2.0}));
    EXPECT_FALSE(transcriber.isRunning());

    // A second run on the same transcriber: it must accept new work after finishing, and a silent
    // outcome becomes a failure with its own message.
    engine->answer = DictationStopOutcome::silence();
    const auto silent = run(wav);
    ASSERT_TRUE(std::holds_alternative<FileTranscriber::Failure>(silent));
    EXPECT_EQ(std::get<FileTranscriber::Failure>(silent).message(), "No speech in this file.");
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
}

TEST_F(FileTranscriberTest, FailuresAreWordedForPeople)
{
    engine->readiness = {FileTranscriptionEngine::Readiness::Kind::ModelMissing, "Large v3 Turbo"};
    // x.wav is never created, yet the expected message is about the model: an engine that is not
    // ready decides the result before the state of the file does.
    const auto missing = run(source.path() + "/x.wav");
    EXPECT_EQ(std::get<FileTranscriber::Failure>(missing).message(),
              "The Large v3 Turbo model is no longer on this computer. Download it again in Settings, or pick another "
              "one.");
    EXPECT_FALSE(transcriber.isRunning());

    engine->readiness = {};
    const QString text = source.path() + "/notes.txt";
    QFile f(text);
    f.open(QIODevice::WriteOnly);
    f.write("not audio at all\n");
    f.close();
    const auto unreadable = run(text);
    EXPECT_EQ(std::get<FileTranscriber::Failure>(unreadable).message(),
              "This computer cannot read this file. Convert it to MP3, M4A, WAV or FLAC and try again.");
    // Covers both runs above: neither the missing model nor the undecodable file may get as far as
    // recognition.
    EXPECT_TRUE(engine->seen.isEmpty());

    // Built by hand, so no file of that length is needed. 11100 s is 3 * 3600 + 300, hence "3 h 5
    // min"; the limit of 10800 s is exactly 3 h, and its zero minutes are left out.
    FileTranscriber::Failure tooLong{FileTranscriber::Failure::Kind::Decode, {},
                                     AudioFileDecoder::Failure{AudioFileDecoder::Failure::Kind::TooLong, {}, 11100, 10800}};
    EXPECT_EQ(tooLong.message(), "This file is 3 h 5 min long; the limit is 3 h.");
    EXPECT_EQ(FileTranscriber::hoursAndMinutes(42), "42 s");
    // From one minute on the seconds are dropped, not rounded: 90 s gives 1 min, not 2.
    EXPECT_EQ(FileTranscriber::hoursAndMinutes(90), "1 min");
}

// An engine that could not load its model (a damaged file of the right size)
// or failed on the file must not be reported as a file without speech.
TEST_F(FileTranscriberTest, AnEngineFailureIsNotReportedAsSilence)
{
    const QString wav = WavWriter::write16kMonoWav(std::vector<float>(16000, 0.1f), source.path());
    // The name given with the readiness is the one quoted in the message for a model that did not
    // load.
    engine->readiness = {FileTranscriptionEngine::Readiness::Kind::Ready, "Large v3 Turbo"};

    engine->answer = DictationStopOutcome::modelNotLoaded();
    // std::get throws if the run produced a transcript, which also fails the test.
    const auto unloadable = std::get<FileTranscriber::Failure>(run(wav));
    EXPECT_EQ(unloadable.kind, FileTranscriber::Failure::Kind::ModelNotLoaded);
    EXPECT_EQ(unloadable.message(), "The speech engine could not load the Large v3 Turbo model; its file may be "
                                    "damaged. Remove it and download it again in Settings, or pick another one.");

    engine->answer = DictationStopOutcome::engineFailure();
    const auto failed = std::get<FileTranscriber::Failure>(run(wav));
    EXPECT_EQ(failed.kind, FileTranscriber::Failure::Kind::EngineFailed);
    EXPECT_EQ(failed.message(), "The speech engine stopped before it finished this file. Try again, or pick another "
                                "model in Settings.");

    engine->answer = DictationStopOutcome::noModel();
    EXPECT_EQ(std::get<FileTranscriber::Failure>(run(wav)).kind, FileTranscriber::Failure::Kind::ModelUnavailable);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty());
    EXPECT_FALSE(transcriber.isRunning());
}

TEST_F(FileTranscriberTest, AFileOfNoBytesIsEmptyNotUnreadable)
{
    const QString empty = source.path() + "/memo.m4a";
    QFile f(empty);
    // Opening for writing and closing at once leaves a file of zero bytes, so only its size can
    // tell it from a real recording.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const auto result = run(empty);
    ASSERT_TRUE(std::holds_alternative<FileTranscriber::Failure>(result));
    EXPECT_EQ(std::get<FileTranscriber::Failure>(result).message(), "This file is empty.");
    EXPECT_TRUE(engine->seen.isEmpty());
}

TEST(FileTranscriptDocument, Texts)
{
    EXPECT_EQ(FileTranscriptDocument::titleLine("  talk.m4a \n"), "talk");
    EXPECT_EQ(FileTranscriptDocument::titleLine("   "), "Transcription");
    // Nothing stands before the dot, so removing the extension would leave an empty title; the
    // whole name is kept.
    EXPECT_EQ(FileTranscriptDocument::titleLine(".mp3"), ".mp3");
    EXPECT_EQ(FileTranscriptDocument::noteText("talk.m4a", "  words \n"), "talk\n\nwords");
    // Blank text adds neither the empty line nor a body; the title stands alone.
    EXPECT_EQ(FileTranscriptDocument::noteText("talk.m4a", " "), "talk");
    // Fractions are cut off: 75.9 s counts as 75 s, or 1:15. In the next case 3725 s is 3600 + 2 *
    // 60 + 5, and the minutes get two digits because an hour stands before them.
    EXPECT_EQ(FileTranscriptDocument::clock(75.9), "1:15");
    EXPECT_EQ(FileTranscriptDocument::clock(3725), "1:02:05");
    // A negative position is shown as 0:00.
    EXPECT_EQ(FileTranscriptDocument::decodingLine(-3), QString::fromUtf8("\u2913 Reading 0:00\u2026"));
}
