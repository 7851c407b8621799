#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <functional>

namespace ferrick::platform {

/// Tells when the system runs short of memory (the warning and critical
/// levels), so that idle caches and resident helpers can be let go.
class MemoryPressureMonitor
{
public:
    MemoryPressureMonitor() = default;
    MemoryPressureMonitor(const MemoryPressureMonitor &) = delete;
    MemoryPressureMonitor &operator=(const MemoryPressureMonitor &) = delete;
    virtual ~MemoryPressureMonitor() = default;

    /// `handler` runs on the main thread each time pressure rises to a warning
    /// or critical level. A monitor that cannot watch never calls it.
    [[nodiscard]] virtual core::Subscription observeRise(std::function<void()> handler) = 0;
};

} // namespace ferrick::platform
