#pragma once

#include "Platform/MainQueue.h"

#include <functional>

namespace ferrick::platform {

/// Runs `task` once `now()` has reached `deadline` (seconds on the clock `now`
/// reads). A timer may fire a little early by that clock: then the rest is
/// waited out, so a task that judges by the time finds it up. `handle` holds
/// the pending step; resetting or destroying it cancels, and it must stay in
/// place until then.
inline void scheduleAt(ScheduledTask &handle, MainQueue &queue, std::function<double()> now, double deadline,
                       std::function<void()> task)
{
    const double left = deadline - now();
    handle = schedule(queue, left, [&handle, &queue, now, deadline, task]() {
        if (now() < deadline) {
            scheduleAt(handle, queue, now, deadline, task);
            return;
        }
        task();
    });
}


} // namespace ferrick::platform
