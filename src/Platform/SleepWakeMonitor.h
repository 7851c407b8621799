#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <functional>

namespace ferrick::platform {

/// Tells when the computer has woken from sleep.
class SleepWakeMonitor
{
public:
    SleepWakeMonitor() = default;
    SleepWakeMonitor(const SleepWakeMonitor &) = delete;
    SleepWakeMonitor &operator=(const SleepWakeMonitor &) = delete;
    virtual ~SleepWakeMonitor() = default;

    /// `handler` runs on the main thread after each wake. A monitor without a
    /// source (no system bus) never calls it.
    [[nodiscard]] virtual core::Subscription observeWake(std::function<void()> handler) = 0;
};

} // namespace ferrick::platform
