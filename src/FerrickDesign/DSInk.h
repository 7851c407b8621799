#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <variant>

namespace ferrick::design {

/// The roles texts and rules are inked in.
enum class DSInkRole { Text, Secondary, Separator, Outline, Danger };

/// A palette colour (0xRRGGBB).
struct DSInkToken {
    std::uint32_t hex = 0;
    bool operator==(const DSInkToken &) const = default;
};
/// The platform's adaptive colour for the role (used inside menus).
struct DSInkSystem {
    DSInkRole role = DSInkRole::Text;
    bool operator==(const DSInkSystem &) const = default;
};
/// Where an ink comes from.
using DSInkSource = std::variant<DSInkToken, DSInkSystem>;

namespace DSInkColor {
/// In a menu house the system colour of the role; elsewhere the palette's
/// text, text2, hairline, control or danger colour.
DSInkSource source(DSInkRole role, bool isMenuHouse, const ThemePalette &theme);
} // namespace DSInkColor

/// Resolving inks to drawable colours.
namespace DSInk {
/// The ink of `role` in the environment: a palette colour outside menu houses,
/// the system label colours inside (separator: primary at 12 %, outline:
/// secondary at 40 %, danger: the system red of the colour scheme).
QColor color(DSInkRole role, const DesignEnvironment &environment);
/// The system colour for a role, from the application palette.
QColor systemColor(DSInkRole role, ColorScheme scheme);
} // namespace DSInk

} // namespace ferrick::design
