#pragma once

#include <QString>

#include <optional>

namespace ferrick::hub {

/// The display form of a menu item's shortcut.
namespace MenuShortcut {
/// "Ctrl+Shift+S" from a toolkit's key binding: GTK's "<Control><Shift>s"
/// (also the last part of its "mnemonic;path;accelerator" form) or Qt's
/// "Ctrl+Shift+S". Modifiers in the order Ctrl, Alt, Shift, Meta, then the
/// key (a letter in upper case, key names as Qt writes them). None for an
/// empty binding or one without a key.
std::optional<QString> format(const QString &keyBinding);
} // namespace MenuShortcut

} // namespace ferrick::hub
