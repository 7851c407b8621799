#pragma once

#include "FerrickCore/RecordedHotkeySettings.h"

#include <memory>

/// The layout shortcut, stored under "ferrick.keyboard.hotkey"; out of the box
/// Ctrl+Alt+Super+Space.
namespace ferrick::keyboard::KeyboardHotkeySettings {

inline const QString keyPrefix = QStringLiteral("ferrick.keyboard.hotkey");
/// Space.
constexpr quint16 defaultKeyCode = 49;
constexpr core::ModifierFlags defaultModifiers = core::ModifierFlags::controlOptionCommand;

std::unique_ptr<core::RecordedHotkeySettings> make(platform::DefaultsStore &defaults);

} // namespace ferrick::keyboard::KeyboardHotkeySettings
