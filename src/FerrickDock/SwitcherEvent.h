#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace ferrick::dock {

/// The switcher's modifier set; no other bit is ever produced.
struct SwitcherFlags {
    std::int64_t rawValue = 0;

    static const SwitcherFlags option;
    static const SwitcherFlags shift;
    static const SwitcherFlags command;
    static const SwitcherFlags control;

    constexpr bool contains(SwitcherFlags other) const { return (rawValue & other.rawValue) == other.rawValue; }
    friend constexpr SwitcherFlags operator|(SwitcherFlags a, SwitcherFlags b) { return {a.rawValue | b.rawValue}; }
    friend constexpr bool operator==(SwitcherFlags, SwitcherFlags) = default;
};

inline constexpr SwitcherFlags SwitcherFlags::option{1};
inline constexpr SwitcherFlags SwitcherFlags::shift{2};
inline constexpr SwitcherFlags SwitcherFlags::command{4};
inline constexpr SwitcherFlags SwitcherFlags::control{8};

/// The virtual key codes the switcher reacts to.
namespace SwitcherKey {
inline constexpr int tab = 48;
inline constexpr int escape = 53;
inline constexpr int returnKey = 36;
inline constexpr int keypadEnter = 76;
inline constexpr int leftArrow = 123;
inline constexpr int rightArrow = 124;
} // namespace SwitcherKey

namespace SwitcherEvents {
struct KeyDown {
    int keyCode = 0;
    SwitcherFlags flags;
    bool isRepeat = false;
    bool operator==(const KeyDown &) const = default;
};
struct KeyUp {
    int keyCode = 0;
    bool operator==(const KeyUp &) const = default;
};
/// A modifier press or release seen by the tap.
struct FlagsChanged {
    SwitcherFlags flags;
    bool operator==(const FlagsChanged &) const = default;
};
/// The modifiers read from the keyboard by the controller's ticker.
struct FlagsPolled {
    SwitcherFlags flags;
    bool operator==(const FlagsPolled &) const = default;
};
struct Tick {
    bool operator==(const Tick &) const = default;
};
struct TapDisabled {
    bool operator==(const TapDisabled &) const = default;
};
} // namespace SwitcherEvents

using SwitcherEvent = std::variant<SwitcherEvents::KeyDown, SwitcherEvents::KeyUp, SwitcherEvents::FlagsChanged,
                                   SwitcherEvents::FlagsPolled, SwitcherEvents::Tick, SwitcherEvents::TapDisabled>;

namespace SwitcherEffects {
struct Open {
    int steps = 0;
    bool operator==(const Open &) const = default;
};
struct SelectionChanged {
    int steps = 0;
    bool operator==(const SelectionChanged &) const = default;
};
struct Commit {
    int steps = 0;
    bool operator==(const Commit &) const = default;
};
struct ShowRibbon {
    bool operator==(const ShowRibbon &) const = default;
};
struct Cancel {
    bool operator==(const Cancel &) const = default;
};
} // namespace SwitcherEffects

using SwitcherEffect = std::variant<SwitcherEffects::Open, SwitcherEffects::SelectionChanged, SwitcherEffects::Commit,
                                    SwitcherEffects::ShowRibbon, SwitcherEffects::Cancel>;

/// The answer to one event: swallow it or not, and at most one effect.
struct SwitcherResponse {
    bool swallow = false;
    std::vector<SwitcherEffect> effects;
    bool operator==(const SwitcherResponse &) const = default;
};

} // namespace ferrick::dock
