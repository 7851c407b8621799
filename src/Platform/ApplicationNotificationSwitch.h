#pragma once

#include <functional>

namespace ferrick::platform {

/// The desktop's own on/off switch for Ondrel's notifications (a per-application
/// setting in the desktop's notification settings). Read afresh on each ask, so
/// a change made in the desktop's settings counts at the next ask.
class ApplicationNotificationSwitch
{
public:
    virtual ~ApplicationNotificationSwitch() = default;

    /// Calls `completion` once, on the main thread and never before returning,
    /// with false when the desktop has switched Ondrel's notifications off, and
    /// true otherwise (also where the desktop has no such setting or it cannot
    /// be read).
    virtual void isEnabled(std::function<void(bool enabled)> completion) = 0;
};

} // namespace ferrick::platform
