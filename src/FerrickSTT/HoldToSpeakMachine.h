#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <cstdint>
#include <variant>

namespace ferrick::stt {

/// Hold-to-speak: recording runs while the shortcut is held and stops when its
/// key, or one of its modifiers, is released. A pure value; main thread.
class HoldToSpeakMachine
{
public:
    struct KeyDown {
        std::uint16_t keyCode = 0;
        core::ModifierFlags modifiers;
        bool operator==(const KeyDown &) const = default;
    };
    struct KeyUp {
        std::uint16_t keyCode = 0;
        bool operator==(const KeyUp &) const = default;
    };
    struct FlagsChanged {
        core::ModifierFlags modifiers;
        bool operator==(const FlagsChanged &) const = default;
    };
    using Event = std::variant<KeyDown, KeyUp, FlagsChanged>;
    enum class Action { None, Start, Stop };

    HoldToSpeakMachine(std::uint16_t keyCode, core::ModifierFlags modifiers);

    Action handle(const Event &event);
    /// Held: not held any more and Stop; otherwise None.
    Action reset();
    bool isHeld() const { return m_isHeld; }

    bool operator==(const HoldToSpeakMachine &) const = default;

private:
    bool m_isHeld = false;
    std::uint16_t m_keyCode = 0;
    core::ModifierFlags m_modifiers;
};

} // namespace ferrick::stt
