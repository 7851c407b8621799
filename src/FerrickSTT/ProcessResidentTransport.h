#pragma once

#include "FerrickSTT/ParakeetEngine.h"
#include "FerrickSTT/ResidentTransport.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace ferrick::platform {
class ChildProcess;
}

namespace ferrick::stt {

/// One running speech worker, started with three pipes: frames go to its
/// standard input without ever blocking for long, its standard output becomes a
/// queue of lines a caller can wait on, and the last 4096 bytes of its standard
/// error are kept for diagnostics.
///
/// Releasing the transport closes the worker's input (the worker then ends by
/// itself) but sends no signal; ending it is terminate()'s job.
class ProcessResidentTransport final : public ResidentTransport
{
public:
    /// Starts `executable` with exactly "--encoder=…", "--decoder=…",
    /// "--joiner=…", "--tokens=…" and "--num-threads=<threads>".
    static std::shared_ptr<ProcessResidentTransport> start(const QString &executable,
                                                           const ParakeetEngine::ModelFiles &files, int threads);
    /// Starts `executable` with `arguments`; the environment and working folder
    /// are inherited. Null (and one error log line) when it cannot be launched.
    static std::shared_ptr<ProcessResidentTransport> start(const QString &executable, const QStringList &arguments);

    ~ProcessResidentTransport() override;

    bool isRunning() const override;
    /// Gives up after 10 s of a full pipe. A broken pipe (the worker closed its
    /// input) waits up to 1 s for the exit before answering false, so that
    /// diagnostics() can already tell how the worker ended.
    bool write(const QByteArray &bytes) override;
    /// Queued lines always come before the end is reported. Once the output has
    /// ended, waits briefly for the process itself to end, so that a caller's
    /// isRunning() right after a none tells an ended worker from a silent one.
    std::optional<QString> readLine(double timeoutSeconds) override;
    /// Stops taking output (a waiting readLine then returns only at its time-out,
    /// with lines queued before still readable), closes the input, and sends
    /// SIGTERM at once and SIGKILL 2 s later while the worker still runs.
    void terminate() override;
    /// Empty while running; otherwise "exit N" or "killed by signal N", then
    /// "; stderr tail: " and the trimmed tail of standard error when there is one.
    QString diagnostics() const override;
    std::optional<int> exitCode() const override;

    /// The worker's process id (for tests and logs).
    qint64 processId() const;

private:
    struct Lines {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<QString> lines;
        QByteArray pending;
        bool ended = false;
        void take(const QByteArray &chunk);
    };

    ProcessResidentTransport(std::unique_ptr<platform::ChildProcess> process, std::shared_ptr<Lines> lines);

    std::unique_ptr<platform::ChildProcess> m_process;
    std::shared_ptr<Lines> m_lines;
};

} // namespace ferrick::stt
