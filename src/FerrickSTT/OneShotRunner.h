#pragma once

#include "FerrickSTT/DictationStopOutcome.h"
#include "FerrickSTT/WhisperWatchdog.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ferrick::stt {

class EngineProcessLauncher;

/// One start of a recogniser program on a WAV file.
struct OneShotRun {
    QString binary;
    /// The complete argument list (it already names the WAV file).
    QStringList arguments;
    /// The ceiling: SIGTERM when it passes, SIGKILL 3 s later.
    double deadlineSeconds = 30;
    /// The name in log lines ("whisper-cli", "sherpa-onnx-offline").
    QString engineName;
    /// The prompt the program was asked to continue from; an answer that only
    /// echoes it is silence.
    std::optional<QString> prompt;
    /// Keep standard error for the run (language detection, progress watch).
    bool captureStderr = false;
    /// Watch "progress =" lines on standard error; only with captureStderr.
    std::optional<ProgressWatch> progress;
    /// The exit status by which the program says it could not load its model;
    /// that end is an engine failure marked `modelNotLoaded`.
    std::optional<int> modelNotLoadedStatus;
    /// From the whole standard output to the transcript text.
    std::function<std::optional<QString>(const QString &stdoutText)> parse;
};

/// Runs one recogniser program to its end and turns what it printed into an
/// EngineRun. Blocks the calling thread for the whole run: never call it on the
/// main thread. The program is started through `launcher` (it dies with Ondrel)
/// and watched by the calling thread itself: past the ceiling, or when progress
/// lines stop for longer than the stall time, it gets SIGTERM and 3 s later
/// SIGKILL. Launch failure, a non-zero exit or an end by a signal is an engine
/// failure; otherwise the parsed output goes through transcriptOutcome().
EngineRun runOneShot(const OneShotRun &run, EngineProcessLauncher &launcher);
EngineRun runOneShot(const OneShotRun &run);

/// The number of lines of `errorOutput` that hold "progress =".
int countProgressLines(const QString &errorOutput);

} // namespace ferrick::stt
