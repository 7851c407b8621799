/*
 * Derives the colours a theme takes on under a style. Ondrel passes the table palette through,
 * Manual and Painted adjust a copy of it, and Sarang and Hardware assemble a new one from seeds
 * and table palettes. In those two the raised colour comes first, because other colours are lifted
 * against it, and the lifted values then decide the knob and the limits choice. Each call computes
 * its result afresh from constants and table lookups, with no state kept here.
 */
#include "FerrickDesign/StylePalette.h"

#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSContrast.h"
#include "FerrickDesign/LimitsCTA.h"
#include "FerrickDesign/ThemeTable.h"

#include <array>
#include <cmath>

namespace ferrick::design {
namespace {

// Seeds of the sarang style; plate, text and muted are shared by every theme.
struct SarangRaw {
    std::uint32_t containerDark;
    std::uint32_t containerLight;
    // Passed through lift before use, as is dangerSeed, so the palette may hold a lighter colour;
    // fill and on are taken unchanged.
    std::uint32_t accentSeed;
    std::uint32_t fill;
    std::uint32_t on;
    std::uint32_t dangerSeed;
};
constexpr std::uint32_t sarangPlate = 0x050607;
constexpr std::uint32_t sarangText = 0xF2F4F5;
constexpr std::uint32_t sarangMuted = 0x9AA3A9;
// Indexed by the numeric value of ThemeKey without a bounds check, so the rows must keep the
// enum's order and grow with it; hardwareSeeds follows the same rule.
constexpr std::array<SarangRaw, 5> sarangSeeds = {{
    {0x202329, 0xFFFFFF, 0x5468FF, 0x5468FF, 0x050607, 0xFF453A},
    {0x2A2622, 0xEFE6D6, 0xD34A36, 0xC83A25, 0xF2F4F5, 0xFE5043},
    {0x1D4B6E, 0xFAF0DA, 0xF7B53B, 0xF7B53B, 0x050607, 0xFF9E91},
    {0x21382E, 0xECDDB4, 0x6FAE8E, 0x6FAE8E, 0x050607, 0xFE7061},
    {0x1A2A35, 0xCFDDDE, 0x82A4BD, 0x82A4BD, 0x050607, 0xFE5447},
}};

// Seeds of the hardware style that depend on the theme only; fill, on and the
// mark seed come from the table palette of the same theme and variant, and the
// light container is the light table palette's container.
struct HardwareRaw {
    std::uint32_t containerDark;
    std::uint32_t text;
    std::uint32_t mutedSeed;
};
constexpr std::uint32_t hardwarePlate = 0x1E1C18;
constexpr std::array<HardwareRaw, 5> hardwareSeeds = {{
    {0x141414, 0x7DB7FF, 0x6E88A8},
    {0x252423, 0xFF826C, 0xAF786D},
    {0x213D52, 0xDFBD8E, 0x94836A},
    {0x23322C, 0xBCCAAB, 0x818876},
    {0x1F272C, 0x8EE6DA, 0x618E87},
}};

constexpr double liftRatio = 4.6;

// The colour used in place of `c` so that it reads on `raised`: c itself when
// it already does, else the first lighter colour of its hue that does, else white.
std::uint32_t lift(std::uint32_t c, std::uint32_t raised)
{
    if (DSContrast::ratio(c, raised) >= liftRatio)
        return c;
    const double l0 = AccentResolve::oklab(c).L;
    for (int k = 1; k <= 400; ++k) {
        // Each target is measured from the starting lightness, and each candidate is made from c
        // itself, so rounding does not build up. From 0.6 the loop tries 0.6025, then 0.605, and
        // breaks off once it passes 1.
        const double target = l0 + double(k) * 0.0025;
        if (target < 0.0 || target > 1.0)
            break;
        const std::uint32_t candidate = AccentResolve::at(c, target);
        if (DSContrast::ratio(candidate, raised) >= liftRatio)
            return candidate;
    }
    return 0xFFFFFF;
}

// Taking loose colours lets sarang and hardware call this before their palette's warning, danger
// and text2 are filled in.
ThemeLimitsCTA ctaFor(std::uint32_t accent, std::uint32_t warning, std::uint32_t danger, std::uint32_t text2)
{
    return LimitsCTA::usesAccent(accent, warning, danger, text2) ? ThemeLimitsCTA::AccentText : ThemeLimitsCTA::Text;
}

// The source is the dark table palette even for the light variant, since the plates of both
// calling styles are dark. Danger is left out because the callers set their own lifted one.
void copyStatusAndNotes(ThemePalette &p, const ThemePalette &dark)
{
    p.warning = dark.warning;
    p.success = dark.success;
    p.info = dark.info;
    p.noteRed = dark.noteRed;
    p.noteOrange = dark.noteOrange;
    p.noteYellow = dark.noteYellow;
    p.noteGreen = dark.noteGreen;
    p.noteTeal = dark.noteTeal;
    p.noteBlue = dark.noteBlue;
    p.notePurple = dark.notePurple;
}

ThemePalette sarang(ThemeKey theme, ThemeVariant variant)
{
    const ThemePalette &dark = ThemeTable::palette(theme, ThemeVariant::Dark);
    const SarangRaw &s = sarangSeeds[std::size_t(theme)];
    // Red goes from 0x05 towards 0xF2: 5 + 0.1 × 237 = 28.7, rounded to 29; the three channels
    // together give 0x1D1E1F.
    const std::uint32_t raised = StylePalette::mix(sarangPlate, sarangText, 0.1);
    const std::uint32_t accent = lift(s.accentSeed, raised);
    const std::uint32_t danger = lift(s.dangerSeed, raised);
    const std::uint32_t knob = StylePalette::best(accent, {sarangPlate, sarangText});
    const std::uint32_t hairline = StylePalette::mix(sarangPlate, sarangText, 0.18);
    const std::uint32_t surface = StylePalette::mix(sarangPlate, raised, ThemeTable::surfaceMix);

    ThemePalette p;
    p.theme = theme;
    p.variant = variant;
    p.material = ThemeMaterial::Paper;
    p.appearance = ThemeAppearance::DarkAqua;
    // These must be the same values that p.warning, p.danger and p.text2 receive below, or the
    // choice would not fit the finished palette.
    p.limitsCTA = ctaFor(accent, dark.warning, danger, sarangMuted);
    p.container = variant == ThemeVariant::Dark ? s.containerDark : s.containerLight;
    p.plate = sarangPlate;
    p.raised = raised;
    p.surface = surface;
    p.hairline = hairline;
    p.control = p.text2 = p.text3 = sarangMuted;
    p.text = sarangText;
    p.mark = p.accentText = p.soft = p.focus = accent;
    p.fill = s.fill;
    p.on = s.on;
    p.knobOn = knob;
    p.danger = danger;
    p.shell = sarangPlate;
    p.shellRing = sarangText;
    p.stripFill = sarangPlate;
    p.stripRing = sarangMuted;
    copyStatusAndNotes(p, dark);
    return p;
}

ThemePalette hardware(ThemeKey theme, ThemeVariant variant)
{
    // Two table palettes are in play: the dark one supplies danger, status and note colours for
    // both variants, while the requested one supplies mark, fill and on. So unlike in sarang, the
    // variant can change the accent too.
    const ThemePalette &dark = ThemeTable::palette(theme, ThemeVariant::Dark);
    const ThemePalette &table = ThemeTable::palette(theme, variant);
    const HardwareRaw &h = hardwareSeeds[std::size_t(theme)];
    const std::uint32_t raised = StylePalette::mix(hardwarePlate, h.text, 0.05);
    const std::uint32_t muted = lift(h.mutedSeed, raised);
    const std::uint32_t mark = lift(table.mark, raised);
    const std::uint32_t knob = StylePalette::best(mark, {hardwarePlate, h.text});
    const std::uint32_t danger = lift(dark.danger, raised);
    const std::uint32_t hairline = StylePalette::mix(hardwarePlate, h.text, 0.16);
    const std::uint32_t surface = StylePalette::mix(hardwarePlate, raised, ThemeTable::surfaceMix);

    ThemePalette p;
    p.theme = theme;
    p.variant = variant;
    p.material = ThemeMaterial::Paper;
    p.appearance = ThemeAppearance::DarkAqua;
    p.limitsCTA = ctaFor(mark, dark.warning, danger, muted);
    p.container = variant == ThemeVariant::Dark ? h.containerDark
                                                : ThemeTable::palette(theme, ThemeVariant::Light).container;
    p.plate = hardwarePlate;
    p.raised = raised;
    p.surface = surface;
    p.hairline = hairline;
    p.control = p.text2 = p.text3 = muted;
    p.text = h.text;
    p.mark = p.accentText = p.soft = p.focus = mark;
    p.fill = table.fill;
    p.on = table.on;
    p.knobOn = knob;
    p.danger = danger;
    p.shell = hardwarePlate;
    p.shellRing = h.text;
    p.stripFill = hardwarePlate;
    p.stripRing = muted;
    copyStatusAndNotes(p, dark);
    return p;
}

} // namespace

std::uint32_t StylePalette::mix(std::uint32_t a, std::uint32_t b, double t)
{
    std::uint32_t result = 0;
    for (int shift : {16, 8, 0}) {
        const double x = double((a >> shift) & 0xFF);
        const double y = double((b >> shift) & 0xFF);
        // t must lie within 0 to 1; beyond that a channel could leave 0 to 255 and spill into its
        // neighbour. Bits above the low 24 of a and b are dropped.
        result |= std::uint32_t(std::round(x + t * (y - x))) << shift;
    }
    return result;
}

std::uint32_t StylePalette::best(std::uint32_t background, std::initializer_list<std::uint32_t> candidates)
{
    auto it = candidates.begin();
    std::uint32_t chosen = *it;
    double chosenRatio = DSContrast::ratio(chosen, background);
    for (++it; it != candidates.end(); ++it) {
        const double r = DSContrast::ratio(*it, background);
        // Must stay strict, or ties would go to the later candidate.
        if (r > chosenRatio) {
            chosen = *it;
            chosenRatio = r;
        }
    }
    return chosen;
}

ThemePalette StylePalette::effective(ThemeKey theme, ThemeVariant variant, StyleKey style)
{
    switch (style) {
    case StyleKey::Ondrel:
        return ThemeTable::palette(theme, variant);
    case StyleKey::Manual:
    case StyleKey::Painted: {
        ThemePalette p = ThemeTable::palette(theme, variant);
        p.material = ThemeMaterial::Paper;
        p.surface = mix(p.plate, p.raised, ThemeTable::surfaceMix);
        p.limitsCTA = ctaFor(p.accentText, p.warning, p.danger, p.text2);
        return p;
    }
    case StyleKey::Sarang:
        return sarang(theme, variant);
    case StyleKey::Hardware:
        return hardware(theme, variant);
    }
    // Reached only by a style value outside the listed cases, which then gets the plain table
    // palette.
    return ThemeTable::palette(theme, variant);
}

} // namespace ferrick::design
