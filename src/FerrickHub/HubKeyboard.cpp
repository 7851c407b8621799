/*
 * Works in two stateless steps: key() maps a key press to a hub key, and resolve() turns that key
 * and the current focus into an outcome for the caller to apply.
 */
#include "FerrickHub/HubKeyboard.h"

#include <algorithm>

namespace ferrick::hub {

std::optional<HubKeyboardKey> HubKeyboard::key(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // The keypad modifier is not in this mask, so keypad Enter still gets through.
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (qtKey) {
    case Qt::Key_Up:
        return HubKeyboardKey::Up;
    case Qt::Key_Down:
        return HubKeyboardKey::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return HubKeyboardKey::Activate;
    case Qt::Key_Escape:
        return HubKeyboardKey::Escape;
    default:
        return std::nullopt;
    }
}

HubKeyboardOutcome HubKeyboard::resolve(HubKeyboardKey key, const HubCellFocus &focus)
{
    switch (key) {
    case HubKeyboardKey::Activate:
        if (!focus.index)
            return {HubKeyboardOutcome::Ignore{}};
        return {HubKeyboardOutcome::Activate{*focus.index}};
    case HubKeyboardKey::Escape:
        return {HubKeyboardOutcome::Dismiss{}};
    case HubKeyboardKey::Up:
    case HubKeyboardKey::Down:
        break;
    }
    // An empty list must stop here: std::clamp below needs an upper bound of at least 0.
    if (focus.count <= 0)
        return {HubKeyboardOutcome::Ignore{}};
    const bool down = key == HubKeyboardKey::Down;
    int index = 0;
    // With 5 items and no highlight, Down gives 0 and Up gives 4. With 3 items and index 2, Down
    // computes 3 and is clamped back to 2, still reported as a Move.
    if (!focus.index)
        index = down ? 0 : focus.count - 1;
    else
        index = std::clamp(*focus.index + (down ? 1 : -1), 0, focus.count - 1);
    return {HubKeyboardOutcome::Move{HubCellFocus{focus.count, index}}};
}

} // namespace ferrick::hub
