#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace ferrick::platform {

/// Starts a program that is meant to outlive the caller: the crash watchdog,
/// the relaunch script, the application started by the opener.
///
/// - posix_spawn, no PATH search; the child gets descriptors 0, 1 and 2 only.
/// - The child runs in a session of its own (setsid), so a terminal hang-up or a
///   signal sent to the caller's process group does not reach it.
/// - Its signal mask is cleared and every signal disposition reset to the
///   default, so an ignored SIGPIPE in the caller does not leak into it.
/// - Nothing tracks the child: the caller gets its id and may wait for it.
namespace DetachedSpawn {

struct Options {
    QString executable;
    /// The arguments after the program name; `argumentZero` names the program
    /// (the executable's path when empty).
    QStringList arguments;
    QString argumentZero;
    /// Becomes the child's standard input; -1 means the null device.
    int standardInput = -1;
    /// Standard output and error: the caller's own when true, else the null device.
    bool inheritOutput = false;
};

/// The child's process id, or -1 with `error` (when given) set to a readable
/// reason such as "No such file or directory".
pid_t start(const Options &options, QString *error = nullptr);

} // namespace DetachedSpawn

} // namespace ferrick::platform
