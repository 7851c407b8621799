#pragma once

#include "FerrickCore/HotkeyArrivalState.h"

#include <QString>

#include <functional>
#include <optional>

namespace ferrick::core {

/// Whether a newly recorded shortcut reaches the app at all. The recorder
/// resets the check when it starts listening, begins it once a chord is
/// accepted and times it out after a while; the feature's trigger calls
/// noteTriggered() first on every press. Main thread only.
class HotkeyArrivalCheck final
{
public:
    /// `isKeyGrabRunning` answers whether Ondrel's key grab runs, which takes
    /// a shortcut from whichever program is in front (on X11 that needs no
    /// grant, only a display that offers it); it is asked each time
    /// spokenResult() is read.
    explicit HotkeyArrivalCheck(std::function<bool()> isKeyGrabRunning);

    HotkeyArrivalState state() const { return m_state; }

    /// Called with the new state after each change.
    void setOnChange(std::function<void(HotkeyArrivalState)> onChange) { m_onChange = std::move(onChange); }

    /// Starts waiting; nothing when already waiting (an arrived or failed check restarts).
    void begin();
    /// Returns whether this press was the awaited test press (and marks it arrived).
    bool noteTriggered();
    /// From waiting only: nothing arrived.
    void timedOut();
    /// Back to idle (nothing when already idle).
    void reset();

    /// The status line for the current state; nothing while idle.
    std::optional<QString> spokenResult() const;

private:
    void moveTo(HotkeyArrivalState state);

    HotkeyArrivalState m_state = HotkeyArrivalState::Idle;
    std::function<void(HotkeyArrivalState)> m_onChange;
    std::function<bool()> m_isKeyGrabRunning;
};

} // namespace ferrick::core
