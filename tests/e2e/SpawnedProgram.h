#pragma once

#include "Platform/ChildProcess.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>

namespace ferrick::e2e {

/// A program the end-to-end harness starts on the private desktop (the X
/// server, the window manager, Ondrel, fixture programs).
///
/// - Runs with exactly the given environment; standard input is /dev/null,
///   standard output and error go to the given files (appended).
/// - Gets SIGKILL when the test process dies (PR_SET_PDEATHSIG), so a crashed
///   test leaves nothing behind.
/// - Signals go through a pidfd opened before the child can be reaped, so they
///   never reach a reused process id. The destructor stops it (stop()).
class SpawnedProgram final
{
public:
    struct Options {
        /// An absolute path, or a name looked up in PATH.
        QString program;
        QStringList arguments;
        QProcessEnvironment environment;
        QString standardOutputPath;
        QString standardErrorPath;
    };

    /// Starts the program; null (with `error` set when given) when it cannot be
    /// found or executed.
    static std::unique_ptr<SpawnedProgram> start(const Options &options, QString *error = nullptr);

    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram &) = delete;
    SpawnedProgram &operator=(const SpawnedProgram &) = delete;

    pid_t pid() const { return m_pid; }
    const Options &options() const { return m_options; }

    /// False once the program has ended (it is reaped then).
    bool isRunning();
    /// How it ended; none while it runs.
    std::optional<platform::ChildExitStatus> exitStatus();
    /// Waits until it has ended or `timeout` passed; true when it has ended.
    bool waitForExit(std::chrono::milliseconds timeout);
    /// Sends `signalNumber`; false when it has already ended.
    bool sendSignal(int signalNumber);
    /// SIGTERM, and SIGKILL when it still runs after `grace`; returns once it
    /// has ended (true) or SIGKILL went unanswered for 10 s (false).
    bool stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

private:
    SpawnedProgram(Options options, pid_t pid, int pidfd);
    bool reap(bool block);

    Options m_options;
    pid_t m_pid;
    int m_pidfd;
    std::optional<platform::ChildExitStatus> m_exit;
};

/// The processes whose parent is `parent`, from /proc.
QList<pid_t> childrenOf(pid_t parent);
/// The processes below `ancestor` (children, their children, …), from /proc.
/// With the test process as `ancestor`: everything this test started, also
/// what was orphaned (the test process is a child subreaper), and nothing a
/// test running beside it started.
QList<pid_t> descendantsOf(pid_t ancestor);
/// The command line of process `pid` (its arguments, the program first), from
/// /proc; empty when it has gone.
QList<QByteArray> commandLineOf(pid_t pid);

/// Any process, child or not, watched through a pidfd opened at construction,
/// so its end is seen even when its id is reused later.
class WatchedProcess
{
public:
    explicit WatchedProcess(pid_t pid);
    ~WatchedProcess();
    WatchedProcess(const WatchedProcess &) = delete;
    WatchedProcess &operator=(const WatchedProcess &) = delete;

    pid_t pid() const { return m_pid; }
    /// False when the process had already gone (or could not be opened).
    bool isOpen() const { return m_pidfd >= 0; }
    /// True when it has ended (a zombie counts) before `timeout`.
    bool waitForExit(std::chrono::milliseconds timeout) const;
    /// Signals the process opened at construction, never one that reused its id.
    bool sendSignal(int signalNumber) const;

private:
    pid_t m_pid;
    int m_pidfd;
};

/// Makes the calling process a child subreaper, so that programs a started
/// program leaves behind (Ondrel's watchdog and helpers) become its children
/// instead of init's and can be ended by process id. Idempotent.
void adoptOrphans();

/// Ends (SIGTERM, then SIGKILL after `grace`) and reaps every child of this
/// process that is not among `keep`: what adopted orphans left behind. Returns
/// the ids it ended.
QList<pid_t> endStrayChildren(const QList<pid_t> &keep, std::chrono::milliseconds grace = std::chrono::seconds(3));

} // namespace ferrick::e2e
