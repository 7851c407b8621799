#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

#include "FerrickKeyboardAutoSwitch/LayoutLanguage.h"

namespace ferrick::autoswitch {

/// The modifier keys held with a key press.
struct KeyModifiers {
    int rawValue = 0;

    static constexpr int command = 1;
    static constexpr int control = 2;
    static constexpr int option = 4;
    static constexpr int shift = 8;

    bool contains(int member) const { return (rawValue & member) == member; }
    /// Command (Super) or Control is held: the key is a shortcut, not typing.
    bool isShortcut() const { return (rawValue & (command | control)) != 0; }
    friend bool operator==(KeyModifiers, KeyModifiers) = default;
};

/// One observed key press.
struct KeyEvent {
    /// What the key typed on the current layout (one user-perceived character); none when nothing.
    std::optional<QString> character;
    /// The key in the stored key-code vocabulary (49 Space, 51 Backspace, 123…126 arrows …).
    int keyCode = 0;
    int keyboardType = 0;
    KeyModifiers modifiers;
    /// The front application's process; 0 without one.
    qint32 frontmostPID = 0;
    /// The observer's count of pointer presses so far: a change means the text focus may have moved.
    quint64 focusGeneration = 0;
    bool isHighRiskTarget = false;
    bool isAutoSwitchExcludedTarget = false;

    /// Arrows, Home, End, Page Up, Page Down and Tab.
    bool isNavigation() const;
    /// A plain key press typing `character` (key code 0, keyboard type 91, nothing else).
    static KeyEvent typing(const QString &character);

    friend bool operator==(const KeyEvent &, const KeyEvent &) = default;
};

/// Switch the layout to `to`; leave the text alone.
struct Flip {
    LayoutLanguage to;
    friend bool operator==(const Flip &, const Flip &) = default;
};
/// Switch the layout and rewrite `wrong`, which `boundary` ended.
struct FlipAndFix {
    LayoutLanguage to;
    QString wrong;
    QString boundary;
    friend bool operator==(const FlipAndFix &, const FlipAndFix &) = default;
};
struct NoDecision {
    friend bool operator==(const NoDecision &, const NoDecision &) = default;
};
using AutoSwitchDecision = std::variant<Flip, FlipAndFix, NoDecision>;

} // namespace ferrick::autoswitch
