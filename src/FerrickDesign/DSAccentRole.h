#pragma once

#include "FerrickDesign/AccentResolvedPalette.h"
#include "FerrickDesign/ThemeModel.h"

namespace ferrick::design {

/// The accent colours a view can ask for; `Tint` also reads inside menus.
enum class DSAccentRole { Mark, Text, Hover, Fill, On, Soft, Tint };

namespace DSAccentRoleColor {
/// The palette's field of the same name; `Tint` is `text` outside a menu house
/// and `menuDark` / `menuLight` inside one, by colour scheme.
std::uint32_t hex(DSAccentRole role, const AccentResolvedPalette &palette, ColorScheme colorScheme, bool isMenuHouse);
} // namespace DSAccentRoleColor

} // namespace ferrick::design
