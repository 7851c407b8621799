/*
 * Starts a recogniser as a child process, keeps it within its time limits and classifies how it
 * ended. The output callback and the calling thread share one locked buffer: the callback fills it
 * while the calling thread loops over the deadlines. Once the child is gone, the thread gives the
 * output a moment to finish, judges the exit status, and only then decodes and parses the text.
 */
#include "FerrickSTT/OneShotRunner.h"

#include "FerrickSTT/BuiltInDictationNames.h"
#include "FerrickSTT/EngineProcessLauncher.h"
#include "FerrickSTT/WhisperPrompt.h"
#include "Platform/Logger.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ferrick::stt {

namespace {

// Standard error kept for a run that captures it: whisper-cli writes a few
// kilobytes per dictation, and its progress lines must all be countable.
constexpr qsizetype capturedErrorBytes = 4 * 1024 * 1024;
constexpr double killAfterTermSeconds = 3.0;

const platform::Logger &log()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.stt"), QStringLiteral("reader"));
    return logger;
}

// Seconds on the steady clock, so a change of the system time neither fires nor delays a deadline.
// The values only make sense compared with each other.
double uptime()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void reportPrompt(const QStringList &arguments)
{
    // Only logs; the run is the same without it. Arguments without "--prompt", such as Parakeet's,
    // or with nothing after it produce no line.
    const qsizetype at = arguments.indexOf(QStringLiteral("--prompt"));
    if (at < 0 || at + 1 >= arguments.size())
        return;
    const QString &value = arguments.at(at + 1);
    // Whole comma-separated parts are compared: "Foo, Bar Baz" holds "Foo" and "Bar Baz", but not
    // "Bar".
    QSet<QString> hintWords;
    for (const QString &part : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        hintWords.insert(part.trimmed());
    // Which of the built-in name corrections went out as hints: the line shows
    // whether a name the recogniser keeps mishearing was offered at all.
    QStringList names;
    // Several replacements may share one written form, so a name already listed is skipped.
    for (const DictationReplacement &replacement : BuiltInDictationNames::replacements())
        if (hintWords.contains(replacement.written) && !names.contains(replacement.written))
            names.append(replacement.written);
    names.sort();
    log().info(QStringLiteral("whisper prompt: %1 hint words; built-in names: %2")
                   .arg(WhisperPrompt::normalisedWords(value).size())
                   .arg(names.join(QStringLiteral(", "))));
}

} // namespace

int countProgressLines(const QString &errorOutput)
{
    // A lone carriage return also ends a line, so progress that overwrites itself is counted:
    // "progress = 5%\rprogress = 10%\n" gives 2.
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
    int count = 0;
    for (const QString &line : errorOutput.split(breaks, Qt::SkipEmptyParts))
        if (line.contains(QLatin1String("progress =")))
            ++count;
    return count;
}

EngineRun runOneShot(const OneShotRun &run)
{
    return runOneShot(run, EngineProcessLauncher::shared());
}

EngineRun runOneShot(const OneShotRun &run, EngineProcessLauncher &launcher)
{
    reportPrompt(run.arguments);

    struct Output {
        std::mutex mutex;
        QByteArray bytes;
        bool ended = false;
        std::condition_variable endedChanged;
    };
    // Shared with the callback, which holds its own reference, so a chunk that arrives late still
    // finds a live buffer.
    auto output = std::make_shared<Output>();

    platform::ChildProcess::Options options;
    options.executable = run.binary;
    options.arguments = run.arguments;
    options.errorTailBytes = run.captureStderr ? capturedErrorBytes : 4096;
    QString launchError;
    auto child = launcher.start(
        options,
        [output](const QByteArray &chunk) {
            {
                std::lock_guard lock(output->mutex);
                // An empty chunk marks the end of the output.
                if (chunk.isEmpty())
                    output->ended = true;
                else
                    output->bytes.append(chunk);
            }
            output->endedChanged.notify_all();
        },
        &launchError);
    if (!child) {
        log().error(QStringLiteral("failed to launch %1: %2").arg(run.engineName, launchError));
        return {DictationStopOutcome::engineFailure(), std::nullopt};
    }
    // The audio comes from the file named in the arguments; a program that reads standard input
    // meets its end at once instead of blocking.
    child->closeInput();

    const double startedAt = uptime();
    const double ceilingAt = startedAt + run.deadlineSeconds;
    std::optional<double> killAt;
    bool ceilingFired = false;
    const bool watchProgress = run.progress && run.captureStderr;
    WhisperProgressMonitor monitor;
    if (watchProgress) {
        monitor.ceilingSeconds = run.deadlineSeconds;
        monitor.stallSeconds = run.progress->stallSeconds;
        monitor.startedAt = startedAt;
    }
    bool progressFired = false;
    // At least 10 ms between polls, so that a poll time of zero or less cannot make the loop spin.
    double nextPoll = watchProgress ? startedAt + std::max(run.progress->pollSeconds, 0.01) : 0;

    // The calling thread is the watchdog: it waits for the exit in slices that
    // end at the next due check.
    while (child->isRunning()) {
        double now = uptime();
        // A pending SIGKILL comes first, otherwise the ceiling. Once the ceiling has fired and its
        // SIGKILL is out, now + 1 stands in, because the past ceilingAt would shrink the wait to
        // zero.
        double nextDue = killAt.value_or(ceilingFired ? now + 1 : ceilingAt);
        if (watchProgress && !progressFired)
            nextDue = std::min(nextDue, nextPoll);
        // No slice is longer than half a second. At 10 s, with the ceiling at 30 s and a poll due
        // at 10.2 s, the wait is 0.2 s; without the poll it is 0.5 s.
        if (child->waitForExit(std::max(0.0, std::min(nextDue - now, 0.5))))
            break;
        now = uptime();
        if (killAt && now >= *killAt) {
            if (child->isRunning()) {
                log().error(ceilingFired && !progressFired
                                ? QStringLiteral("%1 ignored SIGTERM — SIGKILL").arg(run.engineName)
                                : QStringLiteral("%1 ignored the progress watchdog's SIGTERM — SIGKILL")
                                      .arg(run.engineName));
                child->sendSignal(SIGKILL);
            }
            // Cleared so that SIGKILL is sent once; the loop then just waits for the exit.
            killAt.reset();
            continue;
        }
        // The ceiling and the progress watch exclude each other: whichever fires first sends the
        // only SIGTERM and sets killAt. With a 30 s deadline that is SIGTERM at about 30 s and
        // SIGKILL at about 33 s.
        if (!ceilingFired && !progressFired && now >= ceilingAt) {
            ceilingFired = true;
            log().error(QStringLiteral("%1 exceeded %2s watchdog — SIGTERM")
                            .arg(run.engineName)
                            .arg(run.deadlineSeconds, 0, 'f', 6));
            child->sendSignal(SIGTERM);
            killAt = now + killAfterTermSeconds;
            continue;
        }
        if (watchProgress && !progressFired && !ceilingFired && now >= nextPoll) {
            nextPoll = now + std::max(run.progress->pollSeconds, 0.01);
            // The monitor gets the total number of progress lines so far, counted afresh at each
            // poll, not the increase since the last one.
            const int marker = countProgressLines(QString::fromUtf8(child->errorTail()));
            const auto verdict = monitor.check(now, marker);
            if (verdict != WhisperWatchdog::Verdict::Wait) {
                progressFired = true;
                log().error(QStringLiteral("%1 progress watchdog: %2 — SIGTERM")
                                .arg(run.engineName, QString::fromLatin1(verdictName(verdict))));
                child->sendSignal(SIGTERM);
                killAt = now + killAfterTermSeconds;
            }
        }
    }

    const auto status = child->exitStatus();
    // Output written just before the exit may still be in the pipe; a grandchild
    // holding the pipe open must not keep the run waiting, so the wait is bounded.
    {
        std::unique_lock lock(output->mutex);
        // `ended` is tested under the lock before waiting, so an end that has already arrived
        // costs no time.
        output->endedChanged.wait_for(lock, std::chrono::seconds(2), [&] { return output->ended; });
    }
    child->stopOutput();

    // The exit status alone decides here, not whether a watchdog fired; a program that SIGTERM or
    // SIGKILL ended did not exit normally and so yields no transcript.
    if (!status || status->kind != platform::ChildExitStatus::Kind::Exited || status->code != 0) {
        // For the log only: -1 when there is no status, and the shell's convention for signals, so
        // SIGTERM (15) shows as 143.
        const int code = !status ? -1
            : status->kind == platform::ChildExitStatus::Kind::Exited ? status->code
                                                                       : 128 + status->code;
        // Only a normal exit counts; a signal whose number happens to equal modelNotLoadedStatus
        // stays a plain engine failure.
        if (status && status->kind == platform::ChildExitStatus::Kind::Exited && run.modelNotLoadedStatus
            && status->code == *run.modelNotLoadedStatus) {
            log().error(QStringLiteral("%1 exited %2: it could not load the model — no transcription")
                            .arg(run.engineName)
                            .arg(code));
            return {DictationStopOutcome::modelNotLoaded(), std::nullopt};
        }
        log().error(QStringLiteral("%1 exited %2 — no transcription").arg(run.engineName).arg(code));
        return {DictationStopOutcome::engineFailure(), std::nullopt};
    }

    std::optional<QString> language;
    if (run.captureStderr)
        language = WhisperStderr::detectedLanguage(QString::fromUtf8(child->errorTail()));
    QByteArray bytes;
    {
        std::lock_guard lock(output->mutex);
        bytes = output->bytes;
    }
    // Decoded in one go, since a chunk may end inside a multi-byte character. The error flag is
    // meaningful only after the conversion to QString, and one invalid sequence discards the whole
    // text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        text.clear();
    const auto parsed = run.parse ? run.parse(text) : std::optional<QString>(text);
    return {transcriptOutcome(parsed, run.prompt), language};
}

} // namespace ferrick::stt
