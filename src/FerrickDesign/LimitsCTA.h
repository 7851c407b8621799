#pragma once

#include "FerrickDesign/ThemePalette.h"

namespace ferrick::design {

/// Whether the usage-limits call-to-action may be drawn in the accent text colour.
namespace LimitsCTA {

inline constexpr double minimumDeltaE = 0.08;

/// True when `accentText` lies at least `minimumDeltaE` (OKLab) from each of
/// the palette's warning, danger and text2 colours.
bool usesAccent(std::uint32_t accentText, const ThemePalette &theme);
/// The same rule against three explicit colours, checked in order.
bool usesAccent(std::uint32_t accentText, std::uint32_t warning, std::uint32_t danger, std::uint32_t text2);

} // namespace LimitsCTA
} // namespace ferrick::design
