#pragma once

#include "FerrickDesign/AccentPresetTable.h"
#include "FerrickDesign/ThemePalette.h"

#include <variant>

namespace ferrick::design {

/// Where an accent comes from: a preset, the system accent colour, a colour
/// the user chose, or the theme's own accent family.
struct AccentSource {
    struct Preset {
        AccentPresetKey key;
        bool operator==(const Preset &) const = default;
    };
    struct System {
        std::uint32_t seedHex;
        bool operator==(const System &) const = default;
    };
    struct Custom {
        std::uint32_t seedHex;
        bool operator==(const Custom &) const = default;
    };
    struct Theme {
        bool operator==(const Theme &) const = default;
    };

    std::variant<Preset, System, Custom, Theme> value;

    static AccentSource preset(AccentPresetKey key) { return {Preset{key}}; }
    static AccentSource system(std::uint32_t seedHex) { return {System{seedHex}}; }
    static AccentSource custom(std::uint32_t seedHex) { return {Custom{seedHex}}; }
    static AccentSource theme() { return {Theme{}}; }
    bool operator==(const AccentSource &) const = default;
};

/// Turning an accent source into the eight accent colours, kept at contrast 4.5.
namespace AccentPaletteResolver {

/// Without a theme: on the default dark surfaces.
AccentResolvedPalette resolvedPalette(const AccentSource &source);
/// For a concrete palette: system and custom seeds are lightened on a dark
/// palette and darkened on a light one until they read at 4.5 on its raised
/// and then its plate colour; the menu colours never depend on the theme.
AccentResolvedPalette resolvedPalette(const AccentSource &source, const ThemePalette &theme);

} // namespace AccentPaletteResolver
} // namespace ferrick::design
