#pragma once

#include "FerrickApp/shell/CrashWatchdogConfig.h"

#include <QStringList>

#include <sys/types.h>

#include <memory>
#include <stdexcept>

namespace ferrick::app {

/// The crash watchdog could not be started; what() says why.
class CrashWatchdogError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The watchdog script running beside the program. Its standard input is one
/// end of a connected socket pair whose other end (`inputFileDescriptor`) the
/// program keeps open for its whole life: the quit hooks write "q\n" to it on an
/// orderly end, and a crash or a kill closes it with nothing written.
///
/// A socket rather than a pipe, so that the quit hooks can write with
/// MSG_NOSIGNAL: a write after the watchdog died fails with EPIPE and never
/// raises SIGPIPE, whatever the process's SIGPIPE disposition. The descriptor is
/// close-on-exec, so programs started later do not keep the watchdog waiting.
/// The script runs in a session of its own, so a kill of the program's process
/// group does not take it down.
class CrashWatchdog
{
public:
    /// Starts "/bin/sh -c <script>" with the positional parameters of
    /// `arguments` ($0 to ${12}), standard output and error on the null device.
    /// Throws CrashWatchdogError when the script cannot be read, the socket pair
    /// cannot be made or the shell cannot start; nothing is left behind then.
    static std::unique_ptr<CrashWatchdog> spawn(const CrashWatchdogConfig &config);

    /// The script's positional parameters 0 to 12, in order.
    static QStringList arguments(const CrashWatchdogConfig &config);

    /// Never closes the descriptor: only the process's death may close it.
    ~CrashWatchdog() = default;
    CrashWatchdog(const CrashWatchdog &) = delete;
    CrashWatchdog &operator=(const CrashWatchdog &) = delete;

    pid_t processID() const { return m_pid; }
    int inputFileDescriptor() const { return m_input; }

private:
    CrashWatchdog(pid_t pid, int input);

    pid_t m_pid;
    int m_input;
};

/// Keeps the running watchdog (and with it the write end) for the life of the process.
struct WatchdogHolder {
    std::unique_ptr<CrashWatchdog> kept;

    static WatchdogHolder &live();
};

} // namespace ferrick::app
