#pragma once

#include "FerrickCoreTypes/HotkeyKeyEvent.h"

#include <functional>

namespace ferrick::platform {

/// Why a switch tap could not start.
enum class SwitchTapFailure {
    NoFailure,
    /// No display, or it lacks what the tap needs.
    NotTrusted,
    /// Another program (usually the window manager) holds the chord.
    ChordHeldElsewhere,
};

/// The window switcher's own keyboard tap: it sees the switcher's chord and,
/// while the handler asks for it, every further key before the focused
/// program does, and keeps each event the handler swallows from everyone.
/// `start`, `stop`, `isRunning` and `failure` are called on the main thread;
/// the handler runs on the tap's own thread and must answer at once.
class SwitchKeyTap
{
public:
    struct Event {
        /// The tap was interrupted (its connection was lost); `key` is unused.
        bool tapDisabled = false;
        core::HotkeyKeyEvent key;
        bool operator==(const Event &) const = default;
    };
    struct Answer {
        /// Keep the event from every other program.
        bool swallow = false;
        /// The switcher is open: keep taking every key until it closes.
        bool holdKeyboard = false;
        bool operator==(const Answer &) const = default;
    };
    /// Takes the event and the system uptime in seconds.
    using Handler = std::function<Answer(const Event &, double uptimeSeconds)>;

    virtual ~SwitchKeyTap() = default;
    SwitchKeyTap(const SwitchKeyTap &) = delete;
    SwitchKeyTap &operator=(const SwitchKeyTap &) = delete;

    /// A tap is installed and working.
    virtual bool isRunning() const = 0;
    /// Installs the tap and delivers events to `handler`; false (no handler
    /// kept, `failure()` says why) when it cannot. A second start while
    /// running returns true and keeps the first handler.
    virtual bool start(Handler handler) = 0;
    /// Removes the tap and forgets the handler; harmless when not started.
    virtual void stop() = 0;
    /// Why the last `start` failed; NoFailure after a successful one.
    virtual SwitchTapFailure failure() const = 0;

protected:
    SwitchKeyTap() = default;
};

/// Seconds since boot on the monotonic clock: the time stamps of the switch
/// tap and the switcher's own clock.
double systemUptimeSeconds();

} // namespace ferrick::platform
