#pragma once

#include "FerrickHub/HubCellFocus.h"

#include <Qt>

#include <optional>
#include <variant>

namespace ferrick::hub {

/// The keys hub lists answer.
enum class HubKeyboardKey { Up, Down, Activate, Escape };

/// What a key does to a list.
struct HubKeyboardOutcome {
    struct Move {
        HubCellFocus focus;
        friend bool operator==(const Move &, const Move &) = default;
    };
    struct Activate {
        int index = 0;
        friend bool operator==(const Activate &, const Activate &) = default;
    };
    struct Dismiss {
        friend bool operator==(const Dismiss &, const Dismiss &) = default;
    };
    /// The key does nothing here and goes on to other handlers.
    struct Ignore {
        friend bool operator==(const Ignore &, const Ignore &) = default;
    };
    std::variant<Move, Activate, Dismiss, Ignore> value;

    friend bool operator==(const HubKeyboardOutcome &, const HubKeyboardOutcome &) = default;
};

/// The uniform keyboard handling of hub lists: Up and Down move a highlight
/// that stops at the ends, Return or keypad Enter opens, Escape closes the panel.
namespace HubKeyboard {
/// The hub key of a key press; none while Ctrl, Shift, Alt or Super is held
/// (the key goes on), and none for any other key.
std::optional<HubKeyboardKey> key(int qtKey, Qt::KeyboardModifiers modifiers);
/// What `key` does to `focus`. Activate does not check the index against the
/// count: callers re-clamp first.
HubKeyboardOutcome resolve(HubKeyboardKey key, const HubCellFocus &focus);
} // namespace HubKeyboard

} // namespace ferrick::hub
