/*
 * Checks how an accent source (a preset, a custom seed, the system colour or the theme) turns into
 * a full set of accent colours, with and without a theme palette. Some expectations are exact
 * colours, others are lightness or contrast relations between the seed, the palette and the
 * result. A sweep over styles, themes and variants measures the contrast of the resolved text
 * colour, and the last test takes a palette whose variant says light although its surfaces are
 * dark.
 */
#include "FerrickDesign/AccentPaletteResolver.h"
#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSContrast.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/ThemeTable.h"

#include <gtest/gtest.h>

#include <QString>

using namespace ferrick::design;
using ferrick::core::allCases;
using ferrick::core::rawValue;

namespace {

// Pads to six upper-case digits, so 0x80 becomes 000080 and a failed comparison shows a colour
// instead of a decimal number. Six is a minimum width: a value with bits above 0xFFFFFF gives a
// longer string and still fails to match.
std::string hexName(std::uint32_t v)
{
    return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper().toStdString();
}

// Compares field by field instead of with one equality check, so a failure names the colour that
// differs; the trace adds which palette it belongs to.
void expectPalette(const AccentResolvedPalette &got, const AccentResolvedPalette &want, const char *name)
{
    SCOPED_TRACE(name);
    EXPECT_EQ(hexName(got.mark), hexName(want.mark)) << "mark";
    EXPECT_EQ(hexName(got.text), hexName(want.text)) << "text";
    EXPECT_EQ(hexName(got.hover), hexName(want.hover)) << "hover";
    EXPECT_EQ(hexName(got.fill), hexName(want.fill)) << "fill";
    EXPECT_EQ(hexName(got.on), hexName(want.on)) << "on";
    EXPECT_EQ(hexName(got.soft), hexName(want.soft)) << "soft";
    EXPECT_EQ(hexName(got.menuLight), hexName(want.menuLight)) << "menuLight";
    EXPECT_EQ(hexName(got.menuDark), hexName(want.menuDark)) << "menuDark";
}

// The last two values are what AccentResolve::lower gives for 0x5468FF against 0xD8D8D8 and
// AccentResolve::raise against 0x323232. The mark stays at the seed itself, unlike the custom
// palette for the same seed, whose mark is raised to 0x677FFE.
const AccentResolvedPalette firstPreset{0x5468FF, 0x6E80FF, 0x8598FE, 0x4D60EB, 0xFFFFFF, 0x9B8CFF, 0x3F4AE0, 0x7A93FF};

} // namespace

TEST(AccentPresetTable, FixedAndDerivedPresets)
{
    expectPalette(AccentPresetTable::values(AccentPresetKey::Ondrel), firstPreset, "ondrel");
    expectPalette(AccentPresetTable::values(AccentPresetKey::Honey),
                  {0xF7B53B, 0xF7B53B, 0xFFCD7D, 0xF7B53B, 0x000000, 0x668EAF, 0x7E5702, 0xF7B53B}, "honey");
    expectPalette(AccentPresetTable::values(AccentPresetKey::Cypress),
                  {0x5D957B, 0x5D957B, 0x6FA88D, 0x5D957B, 0x000000, 0xECDDB4, 0x316951, 0x6CA58A}, "cypress");
    expectPalette(AccentPresetTable::values(AccentPresetKey::Cerulean),
                  {0x82A4BD, 0x82A4BD, 0x94B7D0, 0x82A4BD, 0x000000, 0xCFDDDE, 0x426279, 0x82A4BD}, "cerulean");
    // White on 0x777777 has a ratio of about 4.48 and black about 4.69, so the higher ratio must
    // win even this close to the crossover.
    EXPECT_EQ(AccentPresetTable::onColour(0x777777), 0x000000u) << "black reads better on a mid grey";
    EXPECT_EQ(AccentPresetTable::onColour(0x3F4AE0), 0xFFFFFFu);
}

TEST(AccentPaletteResolver, WithoutTheme)
{
    // 0x677FFE is the seed raised to 4.5:1 against the dark surface 0x202329, where 0x5468FF
    // itself reaches only about 3.6. It serves as mark, text and fill alike, with black on top.
    expectPalette(AccentPaletteResolver::resolvedPalette(AccentSource::custom(0x5468FF)),
                  {0x677FFE, 0x677FFE, 0x7E97FF, 0x677FFE, 0x000000, 0x8FA6FD, 0x3F4AE0, 0x7A93FF}, "custom 5468FF");
    EXPECT_EQ(AccentPaletteResolver::resolvedPalette(AccentSource::system(0x5468FF)),
              AccentPaletteResolver::resolvedPalette(AccentSource::custom(0x5468FF)));
    expectPalette(AccentPaletteResolver::resolvedPalette(AccentSource::theme()), firstPreset, "theme");
    EXPECT_EQ(AccentPaletteResolver::resolvedPalette(AccentSource::preset(AccentPresetKey::Honey)),
              AccentPresetTable::values(AccentPresetKey::Honey));
}

TEST(AccentPaletteResolver, WithTheme)
{
    const ThemePalette &light = ThemeTable::palette(ThemeKey::Ondrel, ThemeVariant::Light);
    // Presets ignore the theme.
    EXPECT_EQ(AccentPaletteResolver::resolvedPalette(AccentSource::preset(AccentPresetKey::Cerulean), light),
              AccentPresetTable::values(AccentPresetKey::Cerulean));
    // The first theme's dark palette gives the first preset for the theme source.
    EXPECT_EQ(AccentPaletteResolver::resolvedPalette(AccentSource::theme(), ThemeTable::ondrelDark()), firstPreset);

    // Any other palette: mark, text, fill, on and soft straight from it.
    const ThemePalette &nordic = ThemeTable::palette(ThemeKey::Nordic, ThemeVariant::Light);
    const AccentResolvedPalette fromNordic = AccentPaletteResolver::resolvedPalette(AccentSource::theme(), nordic);
    EXPECT_EQ(fromNordic.mark, nordic.mark);
    EXPECT_EQ(fromNordic.text, nordic.accentText);
    EXPECT_EQ(fromNordic.fill, nordic.fill);
    EXPECT_EQ(fromNordic.on, nordic.on);
    EXPECT_EQ(fromNordic.soft, nordic.soft);
    EXPECT_LT(AccentResolve::oklab(fromNordic.hover).L, AccentResolve::oklab(nordic.accentText).L)
        << "hover moves darker on a light palette";
    // Both menu colours start from the palette's mark, not its text colour, and are searched
    // against fixed greys instead of the palette's own surfaces.
    EXPECT_EQ(fromNordic.menuLight, AccentResolve::lower(nordic.mark, 0xD8D8D8));
    EXPECT_EQ(fromNordic.menuDark, AccentResolve::raise(nordic.mark, 0x323232));

    // A custom seed on a light palette is darkened, with hover and soft darker still.
    const AccentResolvedPalette custom = AccentPaletteResolver::resolvedPalette(AccentSource::custom(0x82A4BD), light);
    // Lightness must fall in the order seed, mark, hover, soft; the strict comparisons also fail
    // if a step leaves the colour unchanged.
    EXPECT_LT(AccentResolve::oklab(custom.mark).L, AccentResolve::oklab(0x82A4BD).L);
    EXPECT_LT(AccentResolve::oklab(custom.hover).L, AccentResolve::oklab(custom.mark).L);
    EXPECT_LT(AccentResolve::oklab(custom.soft).L, AccentResolve::oklab(custom.hover).L);
    EXPECT_EQ(custom.text, custom.mark);
    EXPECT_EQ(custom.fill, custom.mark);
    // Menu colours do not depend on the theme.
    const AccentResolvedPalette onDark =
        AccentPaletteResolver::resolvedPalette(AccentSource::custom(0x82A4BD), ThemeTable::ondrelDark());
    EXPECT_EQ(custom.menuLight, onDark.menuLight);
    EXPECT_EQ(custom.menuDark, onDark.menuDark);
}

// Accent text keeps 4.5:1 against the panel fill and the raised surface for
// every seed a user can reach (the presets' seeds, the system default, colours
// near the ends of the lightness range) in every theme, mode and style.
TEST(AccentPaletteResolver, AccentTextKeepsContrastEverywhere)
{
    const std::uint32_t seeds[] = {0x5468FF, 0xF7B53B, 0x488067, 0x82A4BD, 0x007AFF, 0xFFFF00,
                                   0x000080, 0xFFFFFF, 0x000000, 0x808080, 0xFF453A, 0x30D158};
    int checked = 0;
    for (StyleKey style : allCases<StyleKey>()) {
        for (ThemeKey theme : allCases<ThemeKey>()) {
            for (ThemeVariant variant : allCases<ThemeVariant>()) {
                const ThemePalette p = StylePalette::effective(theme, variant, style);
                const std::string where = (rawValue(style) + u' ' + rawValue(theme) + u' ' + rawValue(variant)).toStdString();
                for (std::uint32_t seed : seeds) {
                    for (const AccentSource &source : {AccentSource::custom(seed), AccentSource::system(seed)}) {
                        const AccentResolvedPalette a = AccentPaletteResolver::resolvedPalette(source, p);
                        EXPECT_GE(DSContrast::ratio(a.text, p.plate), 4.5) << where << " seed " << hexName(seed);
                        EXPECT_GE(DSContrast::ratio(a.text, p.raised), 4.5) << where << " seed " << hexName(seed);
                        ++checked;
                    }
                }
            }
        }
    }
    // 5 styles, 5 themes, 2 variants, 12 seeds and 2 sources make 1200 palettes, so an empty
    // enumeration cannot pass unnoticed. Adding an enum case or a seed changes the product, and
    // this line has to change with it.
    EXPECT_EQ(checked, 5 * 5 * 2 * 12 * 2);
    // The derived presets keep it on the default dark surface they were derived for.
    for (AccentPresetKey key : allCases<AccentPresetKey>())
        EXPECT_GE(DSContrast::ratio(AccentPresetTable::values(key).text, 0x202329), 4.5) << rawValue(key).toStdString();
}

// The sarang and hardware styles draw their light variant on dark surfaces, so
// a custom accent must be lightened there, as on any dark palette.
TEST(AccentPaletteResolver, LightVariantOfADarkStyleLightensTheAccent)
{
    const ThemePalette p = StylePalette::effective(ThemeKey::Ondrel, ThemeVariant::Light, StyleKey::Sarang);
    // A precondition: the checks below only mean something while the palette is still labelled
    // light.
    ASSERT_EQ(p.variant, ThemeVariant::Light);
    const AccentResolvedPalette a = AccentPaletteResolver::resolvedPalette(AccentSource::custom(0x5468FF), p);
    // A downward search that runs out of lightness gives 0x000000, so black here would mean the
    // accent was darkened against an already dark surface.
    EXPECT_NE(a.mark, 0x000000u);
    EXPECT_GT(AccentResolve::oklab(a.mark).L, AccentResolve::oklab(0x5468FF).L);
    EXPECT_GT(AccentResolve::oklab(a.hover).L, AccentResolve::oklab(a.mark).L);
}
