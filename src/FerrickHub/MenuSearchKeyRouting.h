#pragma once

#include "FerrickHub/HubKeyboard.h"

#include <Qt>

#include <optional>

namespace ferrick::hub {

/// The keys the menu search page takes: Up, Down, Return and keypad Enter.
/// Escape is left to the panel.
namespace MenuSearchKeyRouting {
/// Whether the page takes `qtKey` (whatever modifiers are held).
inline bool isHandled(int qtKey)
{
    return qtKey == Qt::Key_Up || qtKey == Qt::Key_Down || qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter;
}
/// What a handled key does: none while Ctrl, Shift, Alt or Super is held.
inline std::optional<HubKeyboardKey> route(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (!isHandled(qtKey))
        return std::nullopt;
    return HubKeyboard::key(qtKey, modifiers & ~Qt::KeypadModifier);
}
} // namespace MenuSearchKeyRouting

} // namespace ferrick::hub
