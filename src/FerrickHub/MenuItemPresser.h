#pragma once

#include "FerrickHub/MenuReadResult.h"

namespace ferrick::platform {
class MenuAXSource;
}

namespace ferrick::hub {

/// What pressing an entry came to.
enum class MenuPressOutcome {
    Pressed,      ///< the item was pressed
    TitleChanged, ///< the menu changed since it was read
    Disabled,     ///< the item is unavailable now
    Failed,       ///< the item could not be read again or pressed
};

/// Pressing one entry through the source that read it.
namespace MenuItemPresser {
/// The timeout of the fresh read before a press, in seconds.
inline constexpr double readTimeout = 1.0;
/// Reads the entry's node again (a changed title gives TitleChanged, a
/// disabled item Disabled, an unreadable one Failed), then presses it.
/// Blocks on the application: off the main thread.
MenuPressOutcome press(const MenuItemEntry &entry, platform::MenuAXSource &source);
} // namespace MenuItemPresser

} // namespace ferrick::hub
