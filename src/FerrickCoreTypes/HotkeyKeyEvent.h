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

    bool operator==(const HotkeyKeyEvent &) const = default;
};

} // namespace ferrick::core
