#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ferrick::platform {

/// How a child process ended.
struct ChildExitStatus {
    enum class Kind { Exited, Signaled };
    Kind kind = Kind::Exited;
    /// The exit status for Exited, the signal number for Signaled.
    int code = 0;

    bool operator==(const ChildExitStatus &) const = default;

    /// "exit <status>" or "killed by signal <number>".
    QString description() const;
};

/// A child program started with three pipes (standard input, output and error).
///
/// - Started with posix_spawn (vfork/exec where the child sets up what
///   posix_spawn cannot, see Options); every pipe end is O_CLOEXEC and the child inherits
///   no descriptor besides 0, 1 and 2. Its signal mask is cleared and every
///   signal disposition reset to the default (so an ignored SIGPIPE in Ondrel
///   does not leak into the child).
/// - SIGPIPE is ignored process-wide from the first start on: writing to a
///   child that has gone fails with EPIPE instead of ending Ondrel.
/// - Signals are sent only through a pidfd: once the child has been reaped, a
///   signal goes nowhere instead of reaching a reused process id.
/// - One reader thread per child reads standard output (handed to the output
///   handler), keeps the last bytes of standard error and reaps the child as
///   soon as it ends. It is joined by the destructor.
///
/// Thread safety: every member may be called from any thread.
class ChildProcess final
{
public:
    struct Options {
        /// The program's path; run as it stands (no PATH search).
        QString executable;
        /// The arguments after the program name.
        QStringList arguments;
        /// Sends the child SIGKILL when the thread that started it ends (Linux
        /// ties PR_SET_PDEATHSIG to the starting thread, not to the process): start
        /// helpers that must not outlive Ondrel from a thread that lives as long
        /// as Ondrel does. Such children are started with vfork/exec, since
        /// posix_spawn cannot set it.
        bool killWhenParentDies = false;
        /// Runs the child at the lowest scheduling priority (nice 19), for a
        /// watcher whose answer may wait for an idle processor: it then takes
        /// no processor time from Ondrel's start or from what a person is doing.
        bool lowPriority = false;
        /// Starts the child as the leader of a process group of its own, so that
        /// what it starts in turn can be ended with it: sendSignal() (and so
        /// terminate()) then reaches the whole group, and endGroup() ends what
        /// is left of it once the child itself has gone.
        bool ownProcessGroup = false;
        /// How many of the last standard-error bytes are kept.
        qsizetype errorTailBytes = 4096;
    };

    /// Receives each chunk of standard output on the reader thread, in order; an
    /// empty chunk means the child closed its standard output (delivered once).
    using OutputHandler = std::function<void(const QByteArray &chunk)>;

    /// Starts the program. On failure returns null and, when `error` is given,
    /// sets it to a readable reason (e.g. "No such file or directory"); nothing
    /// is left behind. Output the child writes before this returns is not lost.
    static std::unique_ptr<ChildProcess> start(const Options &options, OutputHandler onOutput,
                                               QString *error = nullptr);

    /// Ignores SIGPIPE for the whole process. Done by the first start(); the
    /// application also calls it at launch. Idempotent.
    static void ignoreBrokenPipeSignal();

    /// Closes standard input and joins the reader thread; no more output is
    /// delivered. A child still running is not signalled (one that reads its
    /// input ends by itself), except that a pending SIGKILL follow-up of
    /// terminate() is still carried out; a process-wide reaper collects it.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }

    /// False once the child has ended (it is reaped at that moment).
    bool isRunning() const;
    /// How the child ended; none while it runs.
    std::optional<ChildExitStatus> exitStatus() const;
    /// Waits up to `timeoutSeconds` for the child to end. True when it has ended.
    bool waitForExit(double timeoutSeconds) const;

    enum class WriteResult {
        Written,     ///< every byte went into the pipe
        NotRunning,  ///< the child had already ended
        InputClosed, ///< closeInput() came first (or during the write)
        Broken,      ///< the child closed its input (EPIPE) or another write error
        TimedOut,    ///< the pipe stayed full until the deadline
    };
    /// Writes every byte to the child's standard input, which is non-blocking:
    /// a full pipe is waited on in slices of at most 0.1 s until `timeoutSeconds`
    /// after the call, then the write gives up (bytes already written stay written).
    WriteResult write(const QByteArray &bytes, double timeoutSeconds);

    /// Closes standard input (a second call does nothing). A write in progress
    /// on another thread stops at its next step and reports InputClosed.
    void closeInput();

    /// Stops delivering standard output: later chunks (and the end) are read
    /// and dropped. Returns once no handler call is running (unless called from
    /// the handler itself).
    void stopOutput();

    /// Sends `signalNumber` through the pidfd. False when the child has already
    /// ended (nothing is sent) or the kernel refused. With ownProcessGroup, the
    /// signal goes to every process of the child's group while the child runs.
    bool sendSignal(int signalNumber);

    /// With ownProcessGroup, once the child has ended: SIGTERM to every process
    /// still in its group, then SIGKILL to those left after `graceSeconds`.
    /// Blocks for up to `graceSeconds`, less when the group empties sooner.
    /// Does nothing while the child runs, or without ownProcessGroup.
    void endGroup(double graceSeconds);

    /// closeInput(), then, while the child still runs, SIGTERM at once and SIGKILL
    /// `killAfterSeconds` later if it is still running then. Repeat calls only
    /// close the input again (nothing).
    void terminate(double killAfterSeconds = 2.0);

    /// The last bytes the child wrote to standard error (at most errorTailBytes).
    /// Once the child has ended, first waits up to 1 s for standard error to be
    /// read to its end, so that the tail is complete.
    QByteArray errorTail() const;

private:
    ChildProcess(pid_t pid, int pidfd, int input, int output, int errors, int wake, qsizetype errorTailBytes,
                 bool ownProcessGroup, OutputHandler onOutput);

    void readLoop();
    void deliver(const QByteArray &chunk);
    /// Reaps the child when it has ended. Returns true when it has been reaped.
    bool reapIfEnded() const;
    int acquireInput();
    void releaseInput();

    const pid_t m_pid;
    const int m_pidfd;
    const int m_wakefd; // eventfd that wakes the reader thread
    const qsizetype m_errorTailBytes;
    const bool m_ownProcessGroup;

    mutable std::mutex m_mutex;
    mutable std::optional<ChildExitStatus> m_exit; // guarded by m_mutex
    int m_output;                                   // reader thread only
    int m_errors;                                   // reader thread only
    QByteArray m_errorTail;                         // guarded by m_mutex
    bool m_errorsEnded = false;                     // guarded by m_mutex
    mutable std::condition_variable m_errorsEndedChanged;
    std::optional<double> m_killDeadline;           // steady seconds; guarded by m_mutex
    bool m_stopping = false;                        // guarded by m_mutex

    // Standard input: closed only when no write is using the descriptor, so a
    // concurrent close can never make a write hit a reused descriptor number.
    std::mutex m_inputMutex;
    int m_input;
    int m_inputUsers = 0;
    bool m_inputCloseRequested = false;

    // Output delivery. Recursive so that the handler itself may call stopOutput().
    std::recursive_mutex m_outputMutex; // held while the handler runs
    bool m_outputStopped = false;       // guarded by m_outputMutex
    const OutputHandler m_onOutput;

    std::thread m_reader; // last: started once the rest exists
};

} // namespace ferrick::platform
