#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"
#include "FerrickCoreTypes/Signal.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace ferrick::platform {

/// One key press seen by a shortcut recorder.
struct CapturedKeyPress {
    /// The virtual key code of the key; nothing for a key the key table does not know.
    std::optional<std::uint16_t> keyCode;
    /// The device-independent modifiers held (Shift, Control, Option, Command).
    core::ModifierFlags modifiers;
    /// The text the key types, as the event reports it (may be empty).
    QString characters;
    /// The display server's time of the press in milliseconds; 0 when unknown.
    std::uint32_t time = 0;

    bool operator==(const CapturedKeyPress &) const = default;
};

/// Takes the keyboard events addressed to Ondrel's own windows for a shortcut
/// recorder: while a capture is held every key press, key release and
/// shortcut of those windows is consumed (no widget, text field or in-window
/// shortcut sees it), and key presses of keys other than modifiers are handed
/// to the handler on the main thread. It never grabs the keyboard: keys typed
/// into other programs stay theirs. Main thread only.
class ShortcutKeyCapture
{
public:
    virtual ~ShortcutKeyCapture() = default;
    ShortcutKeyCapture(const ShortcutKeyCapture &) = delete;
    ShortcutKeyCapture &operator=(const ShortcutKeyCapture &) = delete;

    /// Starts consuming; ends when the subscription is released. A newer
    /// capture replaces an older one's handler while both are held.
    [[nodiscard]] virtual core::Subscription capture(std::function<void(const CapturedKeyPress &)> handler) = 0;

protected:
    ShortcutKeyCapture() = default;
};

} // namespace ferrick::platform
