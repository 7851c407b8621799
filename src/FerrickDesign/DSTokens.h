/*
 * Gives views compile-time names for distances, radii, font sizes and colours, in two kinds.
 * DSRadiusRole and the DSColor entries are keys that carry no value and are looked up later in a
 * style or palette, so a change there reaches their users. DSSpacing, DSRadius, DSFontSize and
 * DSPalette hold plain numbers that no style alters. The EnumTraits specialisation pairs the
 * radius roles with text names.
 */
#pragma once

#include "FerrickDesign/ThemeModel.h"

#include <array>
#include <cstdint>

/// Named constants every view uses instead of literal distances, radii, sizes
/// and fixed colours. Values are in points (device-independent pixels).
namespace ferrick::design {

namespace DSSpacing {
// Steps grow by 2 from 2 up to 12, then by 4 up to 24. The short names recur in the other scales
// with different values: lg is 10 here, 12 in DSRadius and 15 in DSFontSize, so keep the namespace
// in view when using one.
inline constexpr double xxs = 2, xs = 4, sm = 6, md = 8, lg = 10, xl = 12, xxl = 16, xxxl = 20, section = 24;
}

namespace DSRadius {
inline constexpr double sm = 6, md = 8, lg = 12, full = 999;
}

namespace DSFontSize {
inline constexpr double xs = 10, sm = 11, base = 13, lg = 15, xl = 18, xxl = 22, xxxl = 28;
}

/// A place in the current style's radius table (resolved by the shapes).
enum class DSRadiusRole { Sm, Md, Lg, Panel, Check, Pill };

/// Colour tokens: each names a palette role, resolved at draw time against the
/// environment's palette (`DesignEnvironment::themeColor`).
namespace DSColor {
inline constexpr ThemeToken bg = ThemeToken::Container;
inline constexpr ThemeToken surface = ThemeToken::Surface;
inline constexpr ThemeToken elevated = ThemeToken::Raised;
inline constexpr ThemeToken panelFill = ThemeToken::Plate;
inline constexpr ThemeToken text = ThemeToken::Text;
inline constexpr ThemeToken textSecondary = ThemeToken::Text2;
inline constexpr ThemeToken textMuted = ThemeToken::Text3;
// The words do not line up with the palette's own: primary reads Mark, accent reads Soft, and
// AccentText serves primaryHover.
inline constexpr ThemeToken primary = ThemeToken::Mark;
inline constexpr ThemeToken primaryHover = ThemeToken::AccentText;
inline constexpr ThemeToken accent = ThemeToken::Soft;
inline constexpr ThemeToken primaryButtonFill = ThemeToken::Fill;
inline constexpr ThemeToken border = ThemeToken::Hairline;
inline constexpr ThemeToken secondaryButtonBorder = ThemeToken::Control;
inline constexpr ThemeToken success = ThemeToken::Success;
inline constexpr ThemeToken warning = ThemeToken::Warning;
inline constexpr ThemeToken danger = ThemeToken::Danger;
inline constexpr ThemeToken info = ThemeToken::Info;
inline constexpr ThemeToken noteRed = ThemeToken::NoteRed;
inline constexpr ThemeToken noteOrange = ThemeToken::NoteOrange;
inline constexpr ThemeToken noteYellow = ThemeToken::NoteYellow;
inline constexpr ThemeToken noteGreen = ThemeToken::NoteGreen;
inline constexpr ThemeToken noteTeal = ThemeToken::NoteTeal;
inline constexpr ThemeToken noteBlue = ThemeToken::NoteBlue;
inline constexpr ThemeToken notePurple = ThemeToken::NotePurple;
} // namespace DSColor

/// Fixed colours, independent of theme, mode and style.
namespace DSPalette {
// Packed as 0xRRGGBB with no alpha byte: success, 0x30D158, is red 48, green 209, blue 88.
inline constexpr std::uint32_t bg = 0x0C0D10, surface = 0x16181C, elevated = 0x202329, panelFill = 0x000000;
inline constexpr std::uint32_t text = 0xF4F5F7, textSecondary = 0xA2A7B0, textMuted = 0x71767E;
inline constexpr std::uint32_t primary = 0x5468FF, primaryHover = 0x6E80FF, accent = 0x9B8CFF, primaryButtonFill = 0x4D60EB;
inline constexpr std::uint32_t border = 0x282B31, secondaryButtonBorder = 0x606776;
inline constexpr std::uint32_t success = 0x30D158, warning = 0xFFD60A, danger = 0xFF453A, info = 0x64D2FF;
// noteYellow has the same value as warning and noteGreen the same as success, so a hex value alone
// does not identify its token.
inline constexpr std::uint32_t noteRed = 0xFF6B63, noteOrange = 0xFF9F0A, noteYellow = 0xFFD60A, noteGreen = 0x30D158,
                               noteTeal = 0x5AC8D8, noteBlue = 0x5B9DFF, notePurple = 0xC08CFF;

// The table below fixes its length at 18. An extra row without a larger count does not compile,
// while a larger count without a row leaves an entry with a null name and zero ratio.
struct ForegroundToken {
    const char *name;
    std::uint32_t hex;
    double minimumRatio;
};
/// The foreground colours with the smallest contrast each is meant to keep.
inline constexpr std::array<ForegroundToken, 18> foregroundTokens = {{
    {"text", text, 4.5}, {"textSecondary", textSecondary, 4.5}, {"textMuted", textMuted, 4.5},
    {"primary", primary, 4.5}, {"primaryHover", primaryHover, 4.5}, {"accent", accent, 4.5},
    {"success", success, 4.5}, {"warning", warning, 4.5}, {"danger", danger, 4.5}, {"info", info, 4.5},
    {"secondaryButtonBorder", secondaryButtonBorder, 3.0}, {"noteRed", noteRed, 3.0},
    {"noteOrange", noteOrange, 3.0}, {"noteYellow", noteYellow, 3.0}, {"noteGreen", noteGreen, 3.0},
    {"noteTeal", noteTeal, 3.0}, {"noteBlue", noteBlue, 3.0}, {"notePurple", notePurple, 3.0},
}};
} // namespace DSPalette

} // namespace ferrick::design

namespace ferrick::core {
template<>
struct EnumTraits<design::DSRadiusRole> {
    using E = design::DSRadiusRole;
    // The array's length is deduced from its entries, so a role added to the enum but not here
    // still compiles and is simply absent from the list.
    static constexpr std::array cases = {
        EnumCase<E>{E::Sm, u"sm"}, EnumCase<E>{E::Md, u"md"}, EnumCase<E>{E::Lg, u"lg"},
        EnumCase<E>{E::Panel, u"panel"}, EnumCase<E>{E::Check, u"check"}, EnumCase<E>{E::Pill, u"pill"},
    };
};
} // namespace ferrick::core
