/*
 * Tells navigation presses apart by key code alone, whatever modifiers are held, and builds plain
 * typing events whose other fields keep their defaults.
 */
#include "FerrickKeyboardAutoSwitch/KeyEvent.h"

#include <array>

namespace ferrick::autoswitch {

bool KeyEvent::isNavigation() const
{
    static constexpr std::array codes{123, 124, 125, 126, 115, 116, 119, 121, 48};
    for (const int code : codes)
        if (code == keyCode)
            return true;
    return false;
}

KeyEvent KeyEvent::typing(const QString &character)
{
    KeyEvent event;
    event.character = character;
    event.keyboardType = 91;
    return event;
}

} // namespace ferrick::autoswitch
