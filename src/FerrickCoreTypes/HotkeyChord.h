#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <cstdint>

namespace ferrick::core {

/// A key code plus the device-independent modifiers (Shift, Control, Option,
/// Command; mask 0x1E0000) that a subscriber's claim can accept. Transports
/// that can only keep a key from other applications when they take it in
/// advance (X11 grabs) take exactly these chords.
struct HotkeyChord {
    std::uint16_t keyCode = 0;
    ModifierFlags modifiers;

    bool operator==(const HotkeyChord &) const = default;
    friend bool operator<(const HotkeyChord &a, const HotkeyChord &b)
    {
        return a.keyCode != b.keyCode ? a.keyCode < b.keyCode : a.modifiers.rawValue < b.modifiers.rawValue;
    }
};

} // namespace ferrick::core
