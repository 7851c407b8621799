/*
 * Recognises one recording, through the resident engine if there is one and through whisper-cli
 * otherwise, and may repeat the run without the prompt when the text looks wrong for Russian
 * speech. The first run settles the outcome, the source and the detected language; the second can
 * replace only the outcome. All branches meet at the end, where the hint line is logged and the
 * recording removed.
 */
#include "FerrickSTT/WhisperOneShot.h"

#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/OneShotRunner.h"
#include "FerrickSTT/TranscriptCleaner.h"
#include "FerrickSTT/WhisperPrompt.h"
#include "FerrickSTT/WhisperRecognizing.h"
#include "Platform/Logger.h"

#include <QFile>

namespace ferrick::stt {

namespace {

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("reader"));
    return logger;
}

enum class Source { Resident, OneShot };

// whisper-cli's exit status when it cannot make a context of the model file.
constexpr int whisperCliModelNotLoaded = 3;

// Takes the prompt separately from the request, so that the retry can pass none while everything
// else stays the same.
EngineRun runCli(const WhisperRunRequest &request, const std::optional<QString> &prompt,
                 EngineProcessLauncher &launcher)
{
    OneShotRun run;
    run.binary = request.binary;
    run.arguments = whisperCliArguments(request.modelPath, request.wavPath, request.language,
                                        request.progress.has_value(), prompt);
    run.deadlineSeconds = request.deadlineSeconds;
    run.engineName = QStringLiteral("whisper-cli");
    run.prompt = prompt;
    run.captureStderr = true;
    run.progress = request.progress;
    run.modelNotLoadedStatus = whisperCliModelNotLoaded;
    run.parse = [](const QString &output) { return TranscriptCleaner::clean(output); };
    return runOneShot(run, launcher);
}

void logResidentUnavailable()
{
    log().error(QStringLiteral("the resident Whisper server is unavailable — using the one-shot engine"));
}

} // namespace

QStringList whisperCliArguments(const QString &modelPath, const QString &wavPath, const STTLanguage &language,
                                bool progress, const std::optional<QString> &prompt)
{
    QStringList arguments = {QStringLiteral("-m"), modelPath,           QStringLiteral("-f"), wavPath,
                             QStringLiteral("-l"), language.argument(), QStringLiteral("-nt")};
    if (progress)
        arguments.append(QStringLiteral("-pp"));
    // The option and its text are added together, so the option never stands without a value.
    if (prompt)
        arguments << QStringLiteral("--prompt") << *prompt;
    return arguments;
}

WhisperRunResult runWhisper(const WhisperRunRequest &request)
{
    return runWhisper(request, EngineProcessLauncher::shared());
}

WhisperRunResult runWhisper(const WhisperRunRequest &request, EngineProcessLauncher &launcher)
{
    EngineRun first;
    Source source = Source::OneShot;
    bool timedOut = false;
    if (request.resident) {
        const auto answer = request.resident->transcribe(request.wavPath, request.language, request.prompt,
                                                         request.audioSeconds);
        if (const auto *a = std::get_if<WhisperResidentResult::Answer>(&answer.value)) {
            // Only a real answer marks the resident engine as the source. After a fallback the
            // source stays OneShot, so a retry goes straight to whisper-cli instead of asking the
            // unavailable engine again.
            first = a->run;
            source = Source::Resident;
        } else if (std::holds_alternative<WhisperResidentResult::Unavailable>(answer.value)) {
            logResidentUnavailable();
            first = runCli(request, request.prompt, launcher);
        } else {
            // A time-out does not fall back to whisper-cli, and the flag keeps the retry below
            // from starting.
            first = {DictationStopOutcome::engineFailure(), std::nullopt};
            timedOut = true;
        }
    } else {
        first = runCli(request, request.prompt, launcher);
    }

    DictationStopOutcome outcome = first.outcome;
    bool retried = false;
    if (!timedOut && first.outcome.isTranscript() && request.prompt) {
        // Russian was either chosen outright or detected in automatic mode; a detected language
        // does not override another explicit choice.
        const bool russian = request.language.code == QStringLiteral("ru")
            || (request.language.isAuto() && first.detectedLanguage == QStringLiteral("ru"));
        const auto share = CodeSwitchSafetyNet::cyrillicShare(*first.outcome.text());
        // With 20 letters, 3 Cyrillic ones give 0.15 and trigger the retry, while 4 give 0.2 and
        // do not. A text without letters has no share and is left alone.
        if (russian && share && *share < 0.2) {
            // Set before the second run, so it reports that a retry was made, not that it helped.
            retried = true;
            std::optional<EngineRun> second;
            if (source == Source::Resident) {
                const auto again = request.resident->transcribe(request.wavPath, request.language, std::nullopt,
                                                                request.audioSeconds);
                if (const auto *a = std::get_if<WhisperResidentResult::Answer>(&again.value)) {
                    second = a->run;
                } else if (std::holds_alternative<WhisperResidentResult::Unavailable>(again.value)) {
                    logResidentUnavailable();
                    second = runCli(request, std::nullopt, launcher);
                }
            } else {
                second = runCli(request, std::nullopt, launcher);
            }
            // A retry that times out, fails or hears nothing leaves the first transcript in place.
            if (second && second->outcome.isTranscript())
                outcome = second->outcome;
        }
    }

    // Counts words after normalising, not prompt entries, so "GitHub Actions" counts as two.
    const int wordCount = request.prompt ? static_cast<int>(WhisperPrompt::normalisedWords(*request.prompt).size()) : 0;
    const QString logLine = WhisperHintLog::line(request.builtInHintSent, wordCount, retried);
    log().info(logLine);
    // Must stay after the retry, because both runs read the same file.
    QFile::remove(request.wavPath);
    return {outcome, retried, first.detectedLanguage, logLine};
}

} // namespace ferrick::stt
