/*
 * Transcribes a WAV file with sherpa-onnx-offline, cutting a long recording into pieces first.
 * Each piece is written to a temporary file, recognised by its own run of the program, and its
 * text collected; the texts are joined at the end. A file that cannot be cut, or needs no cutting,
 * goes to the program whole.
 */
#include "FerrickSTT/ParakeetOneShot.h"

#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/OneShotRunner.h"
#include "FerrickSTT/ParakeetSlicing.h"
#include "FerrickSTT/TranscriptCleaner.h"
#include "Platform/Logger.h"

#include <QFile>

namespace ferrick::stt {

namespace {

constexpr int oneShotThreads = 4;
// sherpa-onnx-offline's exit status when the recogniser cannot be made of the
// model files.
constexpr int offlineModelNotLoaded = 3;

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("reader"));
    return logger;
}

EngineRun runOne(const QString &binary, const ParakeetEngine::ModelFiles &files, const QString &wavPath,
                 double deadlineSeconds, EngineProcessLauncher &launcher)
{
    OneShotRun run;
    run.binary = binary;
    run.arguments = ParakeetEngine::arguments(files, wavPath, oneShotThreads);
    run.deadlineSeconds = deadlineSeconds;
    run.engineName = QStringLiteral("sherpa-onnx-offline");
    run.modelNotLoadedStatus = offlineModelNotLoaded;
    // None stands both for output without a usable text and for a text of which the cleaner leaves
    // nothing.
    run.parse = [](const QString &output) -> std::optional<QString> {
        const auto text = ParakeetEngine::transcript(output);
        return text ? TranscriptCleaner::clean(*text) : std::nullopt;
    };
    return runOneShot(run, launcher);
}

} // namespace

DictationStopOutcome runParakeet(const QString &binary, const ParakeetEngine::ModelFiles &files,
                                 const QString &wavPath, double deadlineSeconds, const QString &temporaryDirectory)
{
    return runParakeet(binary, files, wavPath, deadlineSeconds, temporaryDirectory, EngineProcessLauncher::shared());
}

DictationStopOutcome runParakeet(const QString &binary, const ParakeetEngine::ModelFiles &files,
                                 const QString &wavPath, double deadlineSeconds, const QString &temporaryDirectory,
                                 EngineProcessLauncher &launcher)
{
    // Without a frame count there is nothing to compute ranges from, so the file goes to the
    // program as it is.
    const auto frames = ParakeetSlicing::canonicalFrameCount(wavPath);
    if (!frames)
        return runOne(binary, files, wavPath, deadlineSeconds, launcher).outcome;

    std::vector<ParakeetSlicing::FrameRange> ranges;
    {
        QFile recording(wavPath);
        // An open file lets the cuts follow the audio; otherwise they are placed from the frame
        // count alone. The inner scope closes the file again before any run starts.
        if (recording.open(QIODevice::ReadOnly))
            ranges = ParakeetSlicing::segmentRanges(recording, *frames, 16000);
        else
            ranges = ParakeetSlicing::segmentRanges(*frames, 16000, {});
    }
    // With at most one range the original file is used and no temporary piece is written.
    if (ranges.size() <= 1)
        return runOne(binary, files, wavPath, deadlineSeconds, launcher).outcome;

    QFile recording(wavPath);
    if (!recording.open(QIODevice::ReadOnly))
        return DictationStopOutcome::engineFailure();
    log().info(QStringLiteral("parakeet: %1 pieces of about 15 s, cut in a pause where available, at most 15.5 s")
                   .arg(ranges.size()));
    QStringList texts;
    // The pieces run one after another and each gets the full deadline: four pieces with 30 s each
    // may take about 120 s, besides the time to stop a program that overruns.
    for (const auto &range : ranges) {
        const auto piece = ParakeetSlicing::writePiece(recording, range, temporaryDirectory);
        if (!piece) {
            log().error(QStringLiteral("could not write a piece of the recording — degrading to no-transcription"));
            return DictationStopOutcome::engineFailure();
        }
        const EngineRun result = runOne(binary, files, *piece, deadlineSeconds, launcher);
        // Removed before the result is looked at, so the early return below leaves no piece behind
        // and no two pieces are on disk together.
        QFile::remove(*piece);
        // A silent piece is skipped, so "a", silence, "b" joins "a" and "b". Any other outcome
        // without text ends the whole transcription and gives up the texts collected so far,
        // rather than returning a transcript with a gap.
        if (const auto text = result.outcome.text())
            texts.append(*text);
        else if (!std::holds_alternative<DictationStopOutcome::Silence>(result.outcome.value))
            return result.outcome;
    }
    // None, as when there is nothing to join because each piece was silent, makes the whole
    // recording silence, not a failure.
    const auto text = ParakeetSlicing::joined(texts);
    return text ? DictationStopOutcome::transcript(*text) : DictationStopOutcome::silence();
}

} // namespace ferrick::stt
