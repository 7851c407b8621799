/*
 * Builds the switcher's chord from a constant key code and modifier, and takes the fixed shortcuts
 * straight from core::ShortcutCatalog.
 */
#include "FerrickApp/shell/AppShortcuts.h"

#include "FerrickCore/ShortcutCatalog.h"

namespace ferrick::app::AppShortcuts {

namespace {
constexpr std::uint16_t tabKeyCode = 48;
}

core::HotkeyBinding switcherBinding()
{
    return core::HotkeyBinding(tabKeyCode, core::ModifierFlags::option);
}

QList<core::ShortcutEntry> declaredInSwiftUI()
{
    return core::ShortcutCatalog::fixedShortcuts();
}

} // namespace ferrick::app::AppShortcuts
