#pragma once

#include "FerrickDesign/ThemePalette.h"

#include <initializer_list>

namespace ferrick::design {

/// The colour side of a style: the palette a theme and variant take under a style.
namespace StylePalette {

/// The effective palette. `ondrel` keeps the table palette; `manual` and
/// `painted` turn it to paper and re-derive surface and limitsCTA; `sarang` and
/// `hardware` build a dark palette of their own whose accent and danger colours
/// are lifted to a contrast of 4.6 against their raised colour. Pure.
ThemePalette effective(ThemeKey theme, ThemeVariant variant, StyleKey style);
/// Per-channel blend: t = 0 gives a, 1 gives b; rounded halves away from zero.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, double t);
/// The candidate of highest contrast against `background`; ties keep the
/// earlier one. `candidates` must not be empty.
std::uint32_t best(std::uint32_t background, std::initializer_list<std::uint32_t> candidates);

} // namespace StylePalette
} // namespace ferrick::design
