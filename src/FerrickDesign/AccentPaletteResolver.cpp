/*
 * Turns an accent source into the eight accent colours. Both public overloads dispatch on the
 * variant: a preset is looked up, a theme source takes the palette's own colours, and system and
 * custom seeds go through the contrast search of AccentResolve. Nothing is kept between calls, so
 * the result depends only on the source and the palette.
 */
#include "FerrickDesign/AccentPaletteResolver.h"

#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/ThemeTable.h"

#include <algorithm>

namespace ferrick::design {
namespace {

constexpr std::uint32_t darkRaised = 0x202329;
constexpr std::uint32_t lightMenu = 0xD8D8D8;
constexpr std::uint32_t darkMenu = 0x323232;

// Inherits the call operator of each lambda, so std::visit picks the one whose parameter type
// matches the alternative held. A new alternative in AccentSource without a lambda for it does not
// compile.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

double lightness(std::uint32_t hex)
{
    return AccentResolve::oklab(hex).L;
}

AccentResolvedPalette fromSeedWithoutTheme(std::uint32_t seed)
{
    AccentResolvedPalette p;
    p.mark = p.text = p.fill = AccentResolve::raise(seed, darkRaised);
    p.on = AccentPresetTable::onColour(p.mark);
    // Hover and soft start from the finished mark, not the seed, so they stay lighter than what is
    // drawn. The cap keeps the target below white: a mark at lightness 0.95 gets 0.99, not 1.01.
    p.hover = AccentResolve::at(p.mark, std::min(lightness(p.mark) + 0.06, 0.99));
    p.soft = AccentResolve::at(p.mark, std::min(lightness(p.mark) + 0.1, 0.99));
    p.menuLight = AccentResolve::lower(seed, lightMenu);
    p.menuDark = AccentResolve::raise(seed, darkMenu);
    return p;
}

// +1 (lighten) on a palette drawn dark, -1 (darken) on one drawn light. The
// palette's appearance decides, not its variant: the sarang and hardware
// styles draw their light variant dark too, and darkening an accent there
// would end in black on a near-black panel.
int directionFor(const ThemePalette &theme)
{
    return theme.appearance == ThemeAppearance::DarkAqua ? 1 : -1;
}

// Searches twice in the same direction: first until the seed reads on the raised colour, then from
// that result until it also reads on the plate. A seed that already passes both is returned
// unchanged as mark, text and fill.
AccentResolvedPalette fromSeed(std::uint32_t seed, const ThemePalette &theme)
{
    const int d = directionFor(theme);
    const std::uint32_t t = AccentResolve::resolve(seed, theme.raised, 4.5, d);
    AccentResolvedPalette p;
    p.mark = p.text = p.fill = AccentResolve::resolve(t, theme.plate, 4.5, d);
    p.on = AccentPresetTable::onColour(p.mark);
    const double l = lightness(p.mark);
    // The direction can be negative here, so both ends are clamped: on a light palette a mark at
    // lightness 0.05 would give a soft target of -0.05 and gets 0.01 instead.
    p.hover = AccentResolve::at(p.mark, std::clamp(l + d * 0.06, 0.01, 0.99));
    p.soft = AccentResolve::at(p.mark, std::clamp(l + d * 0.1, 0.01, 0.99));
    // The menu tints start from the untouched seed, not from the mark, which is what keeps them
    // independent of the palette.
    p.menuLight = AccentResolve::lower(seed, lightMenu);
    p.menuDark = AccentResolve::raise(seed, darkMenu);
    return p;
}

AccentResolvedPalette fromTheme(const ThemePalette &theme)
{
    // The whole palette is compared, so a palette that differs in one compared field takes the
    // computed path below. A match gets the preset's fixed hover and menu colours instead of
    // computed ones.
    if (theme == ThemeTable::ondrelDark())
        return AccentPresetTable::values(AccentPresetKey::Ondrel);
    const int d = directionFor(theme);
    AccentResolvedPalette p;
    p.mark = theme.mark;
    p.text = theme.accentText;
    // Hover moves away from the accent text colour, not from the mark, because a theme may give
    // the two different values.
    p.hover = AccentResolve::at(theme.accentText, std::clamp(lightness(theme.accentText) + d * 0.06, 0.01, 0.99));
    p.fill = theme.fill;
    p.on = theme.on;
    p.soft = theme.soft;
    p.menuLight = AccentResolve::lower(theme.mark, lightMenu);
    p.menuDark = AccentResolve::raise(theme.mark, darkMenu);
    return p;
}

} // namespace

AccentResolvedPalette AccentPaletteResolver::resolvedPalette(const AccentSource &source)
{
    return std::visit(Overloaded{
                          [](const AccentSource::Preset &p) { return AccentPresetTable::values(p.key); },
                          [](const AccentSource::Theme &) { return fromTheme(ThemeTable::ondrelDark()); },
                          [](const AccentSource::System &s) { return fromSeedWithoutTheme(s.seedHex); },
                          [](const AccentSource::Custom &c) { return fromSeedWithoutTheme(c.seedHex); },
                      },
                      source.value);
}

AccentResolvedPalette AccentPaletteResolver::resolvedPalette(const AccentSource &source, const ThemePalette &theme)
{
    // A preset ignores the palette and keeps its fixed colours on light themes too.
    return std::visit(Overloaded{
                          [](const AccentSource::Preset &p) { return AccentPresetTable::values(p.key); },
                          [&](const AccentSource::Theme &) { return fromTheme(theme); },
                          [&](const AccentSource::System &s) { return fromSeed(s.seedHex, theme); },
                          [&](const AccentSource::Custom &c) { return fromSeed(c.seedHex, theme); },
                      },
                      source.value);
}

} // namespace ferrick::design
