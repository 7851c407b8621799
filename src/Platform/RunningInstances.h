#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

namespace ferrick::platform {

/// Which processes of this user run a given program, read from /proc.
namespace RunningInstances {

/// The ids of this user's processes whose executable is `executablePath`
/// (compared after resolving symbolic links; a program replaced on disk while
/// it runs still counts). Ended processes that were not reaped yet do not
/// count, nor does the calling process. Empty when /proc cannot be read.
QList<pid_t> of(const QString &executablePath);

} // namespace RunningInstances

} // namespace ferrick::platform
