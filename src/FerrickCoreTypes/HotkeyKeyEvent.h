#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <cstdint>

namespace ferrick::core {

/// One key event as the hotkey router and its transports see it.
/// `keyCode` is a macOS virtual key code and `modifiers` the raw NSEvent
/// modifier flag bits exactly as the event carried them (caps lock, function
/// and numeric-pad bits included); the X11 layer translates into this
/// vocabulary because stored shortcuts are written in it.
struct HotkeyKeyEvent {
    enum class Kind { KeyDown, KeyUp, FlagsChanged };

    Kind kind = Kind::KeyDown;
    std::uint16_t keyCode = 0;
    ModifierFlags modifiers;
    /// True for the auto-repeated key-downs generated while a key is held.
    bool isRepeat = false;
    /// The display server's time of the event in milliseconds (it wraps after
    /// 49.7 days); 0 when the transport does not know it. Every copy of one
    /// press (a grab's and RECORD's) carries the same time.
    std::uint32_t time = 0;

    bool operator==(const HotkeyKeyEvent &) const = default;
};

} // namespace ferrick::core
