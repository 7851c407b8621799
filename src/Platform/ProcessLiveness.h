#pragma once

#include <QtGlobal>

#include <functional>

namespace ferrick::platform {

/// A test whether the process with an id is alive; injected where a policy
/// honours a value only while its owner runs.
using ProcessAliveTest = std::function<bool(qint64 pid)>;

/// Asks the kernel with signal 0: alive when the signal could be sent, or when
/// it could not for lack of permission (EPERM: the process exists but belongs to
/// another user). Ids that are not a single positive process id (0, negative,
/// above the 32-bit range) are never alive: kill() would address a group or
/// every process.
bool isProcessAlive(qint64 pid);

} // namespace ferrick::platform
