#pragma once

#include "FerrickDesign/ThemeModel.h"

#include <cstdint>
#include <optional>

namespace ferrick::design {

/// One complete set of theme colours plus the palette's material, window
/// appearance and limits call-to-action rule. A small value: copy it.
struct ThemePalette {
    ThemeKey theme = ThemeKey::Ondrel;
    ThemeVariant variant = ThemeVariant::Dark;
    ThemeMaterial material = ThemeMaterial::Glass;
    ThemeAppearance appearance = ThemeAppearance::DarkAqua;
    ThemeLimitsCTA limitsCTA = ThemeLimitsCTA::AccentText;

    std::uint32_t container = 0;
    std::uint32_t plate = 0;
    std::uint32_t raised = 0;
    std::uint32_t surface = 0;
    std::uint32_t hairline = 0;
    std::uint32_t control = 0;
    std::uint32_t text = 0;
    std::uint32_t text2 = 0;
    std::uint32_t text3 = 0;
    std::uint32_t mark = 0;
    std::uint32_t accentText = 0;
    std::uint32_t fill = 0;
    std::uint32_t on = 0;
    std::uint32_t soft = 0;
    std::uint32_t focus = 0;
    std::uint32_t knobOn = 0;
    std::uint32_t danger = 0;
    std::uint32_t warning = 0;
    std::uint32_t success = 0;
    std::uint32_t info = 0;
    std::uint32_t shell = 0;
    std::uint32_t shellRing = 0;
    std::uint32_t stripFill = 0;
    /// The side-notch strip's ring; not a ThemeToken, read by field only.
    std::optional<std::uint32_t> stripRing;
    std::uint32_t noteRed = 0;
    std::uint32_t noteOrange = 0;
    std::uint32_t noteYellow = 0;
    std::uint32_t noteGreen = 0;
    std::uint32_t noteTeal = 0;
    std::uint32_t noteBlue = 0;
    std::uint32_t notePurple = 0;

    /// The colour of a role: the field of the same name.
    std::uint32_t hex(ThemeToken token) const;

    bool operator==(const ThemePalette &) const = default;
};

} // namespace ferrick::design
