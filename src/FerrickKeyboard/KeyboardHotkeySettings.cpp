/*
 * Builds the stored layout shortcut from the key prefix and the default key and modifiers in the
 * header.
 */
#include "FerrickKeyboard/KeyboardHotkeySettings.h"

namespace ferrick::keyboard::KeyboardHotkeySettings {

std::unique_ptr<core::RecordedHotkeySettings> make(platform::DefaultsStore &defaults)
{
    return std::make_unique<core::RecordedHotkeySettings>(defaults, keyPrefix, defaultKeyCode, defaultModifiers);
}

} // namespace ferrick::keyboard::KeyboardHotkeySettings
