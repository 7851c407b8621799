#pragma once

#include "FerrickDesign/ThemePalette.h"

namespace ferrick::design {

/// The five themes as fixed colour tables, one palette per theme and variant.
namespace ThemeTable {

/// The palette of that theme and variant; `theme` and `variant` are the arguments.
/// A lookup in ten prebuilt palettes: no allocation.
const ThemePalette &palette(ThemeKey theme, ThemeVariant variant);
/// The dark palette of the first theme; also the environment's default palette.
const ThemePalette &ondrelDark();
/// The weight with which styles derive a surface colour from plate and raised.
inline constexpr double surfaceMix = 0.6875;

} // namespace ThemeTable
} // namespace ferrick::design
