#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// When the process `pid` started, in clock ticks since boot (field 22 of
/// /proc/<pid>/stat); none when no such process exists or its record cannot
/// be read. A pid with the same start time names the same process: a reused
/// pid gets a later one.
std::optional<quint64> processStartTime(qint64 pid);

/// The same question as an injectable function.
using ProcessStartTimeReader = std::function<std::optional<quint64>(qint64 pid)>;

} // namespace ferrick::platform
