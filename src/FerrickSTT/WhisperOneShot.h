#pragma once

#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/WhisperWatchdog.h"

#include <QString>

#include <optional>

namespace ferrick::stt {

class EngineProcessLauncher;
class WhisperRecognizing;

/// The result of recognising one recording with Whisper.
struct WhisperRunResult {
    DictationStopOutcome outcome;
    /// A second recognition without the prompt took place.
    bool retried = false;
    std::optional<QString> detectedLanguage;
    QString logLine;

    bool operator==(const WhisperRunResult &) const = default;
};

struct WhisperRunRequest {
    /// whisper-cli.
    QString binary;
    QString modelPath;
    /// The recording; removed when the run ends.
    QString wavPath;
    STTLanguage language;
    double deadlineSeconds = 300;
    std::optional<QString> prompt;
    bool builtInHintSent = false;
    std::optional<ProgressWatch> progress;
    /// The resident engine to ask first, if any.
    WhisperRecognizing *resident = nullptr;
    double audioSeconds = 0;
};

/// whisper-cli's command line: -m, -f, -l, -nt, then -pp with a progress watch
/// and "--prompt" with the prompt when there is one.
QStringList whisperCliArguments(const QString &modelPath, const QString &wavPath, const STTLanguage &language,
                                bool progress, const std::optional<QString> &prompt);

/// Recognises one recording: the resident engine first when one is given, the
/// one-shot whisper-cli otherwise or when the resident one is unavailable (a
/// resident time-out is an engine failure at once). A prompted transcript of
/// Russian speech with almost no Cyrillic letters is recognised once more
/// without the prompt. Removes the WAV file on every path. Blocks the calling
/// thread; never call it on the main thread.
WhisperRunResult runWhisper(const WhisperRunRequest &request, EngineProcessLauncher &launcher);
WhisperRunResult runWhisper(const WhisperRunRequest &request);

} // namespace ferrick::stt
