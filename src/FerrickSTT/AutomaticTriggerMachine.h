#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <cstdint>
#include <variant>

namespace ferrick::stt {

/// Automatic trigger: a tap (released sooner than the tap threshold) starts a
/// recording that stays on until the next press (latched); a longer hold
/// records only while held. A pure value; times are seconds of the monitor's
/// clock.
class AutomaticTriggerMachine
{
public:
    static constexpr double defaultTapThreshold = 0.3;

    struct KeyDown {
        std::uint16_t keyCode = 0;
        core::ModifierFlags modifiers;
        double at = 0;
        bool operator==(const KeyDown &) const = default;
    };
    struct KeyUp {
        std::uint16_t keyCode = 0;
        double at = 0;
        bool operator==(const KeyUp &) const = default;
    };
    struct FlagsChanged {
        core::ModifierFlags modifiers;
        double at = 0;
        bool operator==(const FlagsChanged &) const = default;
    };
    using Event = std::variant<KeyDown, KeyUp, FlagsChanged>;
    enum class Action { None, Start, Stop };

    AutomaticTriggerMachine(std::uint16_t keyCode, core::ModifierFlags modifiers,
                            double tapThreshold = defaultTapThreshold);

    Action handle(const Event &event);
    /// Pressed or latched: idle and Stop; idle: None.
    Action reset();
    /// True unless idle.
    bool isRecording() const;
    bool isLatched() const;

    bool operator==(const AutomaticTriggerMachine &) const = default;

private:
    struct Idle {
        bool operator==(const Idle &) const = default;
    };
    struct Pressed {
        double downAt = 0;
        bool operator==(const Pressed &) const = default;
    };
    struct Latched {
        bool operator==(const Latched &) const = default;
    };
    Action release(double at);

    std::variant<Pressed, Idle, Latched> m_phase = Idle {};
    std::uint16_t m_keyCode = 0;
    core::ModifierFlags m_modifiers;
    double m_tapThreshold = defaultTapThreshold;
};

} // namespace ferrick::stt
