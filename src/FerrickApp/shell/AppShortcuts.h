#pragma once

#include "FerrickCore/HotkeyBinding.h"
#include "FerrickCore/ShortcutEntry.h"

#include <QList>

namespace ferrick::app {

/// The shortcuts Ondrel declares without a recorder, so the shortcut catalogue
/// can list them next to the recorded ones.
namespace AppShortcuts {

/// The window switcher's fixed chord: Tab (key code 48) with Option.
core::HotkeyBinding switcherBinding();

/// The keys the hub's views handle themselves (tab by position, find, save the
/// note), none of them configurable; the catalogue starts with these.
QList<core::ShortcutEntry> declaredInSwiftUI();

} // namespace AppShortcuts

} // namespace ferrick::app
