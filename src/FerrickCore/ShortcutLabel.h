#pragma once

#include "FerrickCoreTypes/ModifierFlags.h"

#include <QString>
#include <QStringList>

namespace ferrick::core {

/// Where a shortcut works, which decides how its keys are named: a global
/// shortcut is taken by Ondrel everywhere (its Command is the Super key); an
/// in-window shortcut works inside Ondrel's own windows (its Command is Ctrl
/// and its Control is Meta, as Qt names them).
enum class ShortcutScope { Global, InWindow };

/// The shortcut labels people read: Linux key names joined with "+", never the
/// stored vocabulary's glyphs. Only the labels change; key codes and modifier
/// bits are stored as they always were.
namespace ShortcutLabel {

/// The held modifiers' names in label order: global Ctrl, Alt, Shift, Super;
/// in a window Ctrl, Alt, Shift, Meta (Qt's order).
QStringList modifierNames(ModifierFlags modifiers, ShortcutScope scope);
/// The modifiers' names and then `key`, joined with "+" ("Shift+Super+V",
/// in a window "Ctrl+F"); `key` alone without modifiers.
QString text(ModifierFlags modifiers, const QString &key, ShortcutScope scope);
/// The same names for speech, joined with spaces and Ctrl said as "Control"
/// ("Shift Super V").
QString spoken(ModifierFlags modifiers, const QString &key, ShortcutScope scope);
/// A glyph label (⌃ ⌥ ⇧ ⌘ then the key, several joined with "…": "⇧⌘V",
/// "⌘1…⌘9") in key names ("Shift+Super+V", in a window "Ctrl+1…Ctrl+9").
/// Text without glyphs comes back unchanged.
QString fromGlyphs(const QString &glyphs, ShortcutScope scope);

} // namespace ShortcutLabel
} // namespace ferrick::core
