#pragma once

#include <QtGlobal>

#include <optional>

namespace ferrick::platform {

/// The desktop's active window, seen and changed as a window manager allows:
/// Ondrel remembers where the person was before its panel took the keyboard
/// and hands the focus back there. Windows are opaque identifiers. Main thread.
class WindowActivation
{
public:
    virtual ~WindowActivation() = default;
    WindowActivation(const WindowActivation &) = delete;
    WindowActivation &operator=(const WindowActivation &) = delete;

    /// The active window of another program; none when there is none, it
    /// cannot be read, or it is one of Ondrel's own windows.
    virtual std::optional<quint64> activeWindow() = 0;
    /// Asks the window manager to activate `window`; false when the request
    /// could not be sent (the window is gone, no display).
    virtual bool activate(quint64 window) = 0;
    /// Whether `window` is the active window and holds the keyboard focus.
    virtual bool isActive(quint64 window) = 0;
    /// Whether a key other than a modifier is held down.
    virtual bool isKeyHeld() = 0;

protected:
    WindowActivation() = default;
};

} // namespace ferrick::platform
