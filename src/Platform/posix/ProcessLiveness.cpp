/*
 * Probes a pid with signal 0, which delivers nothing; EPERM still proves that the process exists.
 */
#include "Platform/ProcessLiveness.h"

#include <cerrno>
#include <csignal>
#include <limits>

#include <sys/types.h>

namespace ferrick::platform {

bool isProcessAlive(qint64 pid)
{
    // Zero and negative pids would address process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

} // namespace ferrick::platform
