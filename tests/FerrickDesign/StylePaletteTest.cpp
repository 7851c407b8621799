/*
 * Pins the colours that StylePalette derives from the ThemeTable palettes for a style, theme and
 * variant. The first test fixes the mixing and contrast-picking helpers with hand-computed values.
 * The next two sweep the themes and variants and compare whole palettes or shared traits, and a
 * parameterized test then checks exact colours row by row. The tests share no mutable state, so
 * they can run in any order.
 */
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

// Pads to six digits, so 0x050607 prints as "050607" rather than "50607". Comparing these strings
// instead of integers makes a failure show readable hex colours.
std::string hexName(std::uint32_t v)
{
    return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper().toStdString();
}

std::string caseName(StyleKey s, ThemeKey t, ThemeVariant v)
{
    return (rawValue(s) + u' ' + rawValue(t) + u' ' + rawValue(v)).toStdString();
}

} // namespace

TEST(StylePalette, MixAndBest)
{
    // Each channel is interpolated on its own and rounded to nearest: red goes from 5 to 242, and
    // 5 + 0.1 × 237 = 28.7 becomes 29, or 0x1D.
    EXPECT_EQ(hexName(StylePalette::mix(0x050607, 0xF2F4F5, 0.1)), "1D1E1F");
    // Exact halves round up: the channels come to 21.5, 22.5 and 23.5 and must give 22, 23 and 24.
    // Truncation or round-half-to-even would fail here.
    EXPECT_EQ(hexName(StylePalette::mix(0x050607, 0x1D1E1F, 0.6875)), "161718");
    EXPECT_EQ(hexName(StylePalette::mix(0x050607, 0xF2F4F5, 0.18)), "303132");
    EXPECT_EQ(hexName(StylePalette::mix(0x1E1C18, 0x7DB7FF, 0.05)), "232424");
    EXPECT_EQ(hexName(StylePalette::mix(0x000000, 0x202329, 0.6875)), "16181C");
    EXPECT_EQ(hexName(StylePalette::mix(0xFFFFFF, 0xECEDF0, 0.6875)), "F2F3F5");
    // Weights 0 and 1 must return the endpoints exactly, with no rounding drift.
    EXPECT_EQ(StylePalette::mix(0x123456, 0xABCDEF, 0), 0x123456u);
    EXPECT_EQ(StylePalette::mix(0x123456, 0xABCDEF, 1), 0xABCDEFu);
    // Two candidates of equal contrast: the first wins.
    EXPECT_EQ(StylePalette::best(0x777777, {0x7A7A7A, 0x7A7A7A}), 0x7A7A7Au);
    // The lighter candidate wins although it comes second, so the choice follows contrast with the
    // first argument, not list order.
    EXPECT_EQ(StylePalette::best(0x000000, {0x333333, 0xFFFFFF}), 0xFFFFFFu);
}

TEST(StylePalette, OndrelKeepsTheTableAndManualPaintedOnlyChangeMaterial)
{
    for (ThemeKey theme : allCases<ThemeKey>()) {
        for (ThemeVariant variant : allCases<ThemeVariant>()) {
            const ThemePalette &table = ThemeTable::palette(theme, variant);
            // Ondrel is both a style and a theme; here it is the style, which must leave every
            // theme's table palette untouched.
            EXPECT_EQ(StylePalette::effective(theme, variant, StyleKey::Ondrel), table);
            const ThemePalette manual = StylePalette::effective(theme, variant, StyleKey::Manual);
            EXPECT_EQ(manual, StylePalette::effective(theme, variant, StyleKey::Painted));
            // Starting from a full copy of the table entry and changing one field means the
            // equality check also catches a change to any other compared field.
            ThemePalette expected = table;
            expected.material = ThemeMaterial::Paper;
            EXPECT_EQ(manual, expected) << caseName(StyleKey::Manual, theme, variant);
        }
    }
}

TEST(StylePalette, SharedSarangAndHardwareTraits)
{
    for (StyleKey style : {StyleKey::Sarang, StyleKey::Hardware}) {
        for (ThemeKey theme : allCases<ThemeKey>()) {
            const ThemePalette dark = StylePalette::effective(theme, ThemeVariant::Dark, style);
            const ThemePalette light = StylePalette::effective(theme, ThemeVariant::Light, style);
            // The light palette is also checked against the Dark table entry, because both
            // variants of these styles take noteBlue, warning and info from it.
            const ThemePalette &tableDark = ThemeTable::palette(theme, ThemeVariant::Dark);
            for (const ThemePalette *p : {&dark, &light}) {
                SCOPED_TRACE(caseName(style, theme, p->variant));
                EXPECT_EQ(p->appearance, ThemeAppearance::DarkAqua);
                EXPECT_EQ(p->material, ThemeMaterial::Paper);
                EXPECT_TRUE(p->stripRing.has_value());
                EXPECT_EQ(p->noteBlue, tableDark.noteBlue);
                EXPECT_EQ(p->warning, tableDark.warning);
                EXPECT_EQ(p->info, tableDark.info);
                // The mark and danger colours must reach a contrast of at least 4.6 on the raised
                // background, whatever the theme.
                EXPECT_GE(DSContrast::ratio(p->mark, p->raised), 4.6);
                EXPECT_GE(DSContrast::ratio(p->danger, p->raised), 4.6);
            }
            EXPECT_EQ(light.variant, ThemeVariant::Light);
            if (style == StyleKey::Sarang) {
                // Overwrites the two fields allowed to differ, then compares everything else at
                // once. Hardware is left out because its variants may differ elsewhere, as the
                // Nordic marks in the table below do.
                ThemePalette lightAsDark = light;
                lightAsDark.variant = ThemeVariant::Dark;
                lightAsDark.container = dark.container;
                EXPECT_EQ(lightAsDark, dark) << "sarang variants differ only in container";
            }
        }
    }
    const ThemePalette sarang = StylePalette::effective(ThemeKey::Nordic, ThemeVariant::Dark, StyleKey::Sarang);
    EXPECT_EQ(hexName(sarang.raised), "1D1E1F");
    EXPECT_EQ(hexName(sarang.surface), "161718");
    EXPECT_EQ(hexName(sarang.hairline), "303132");
    // These two ratios sit on either side of the 4.6 floor: 9.2 clears it, while 3.8 falls short.
    EXPECT_NEAR(DSContrast::ratio(0xF7B53B, 0x1D1E1F), 9.2, 0.05);
    EXPECT_NEAR(DSContrast::ratio(0x5468FF, 0x1D1E1F), 3.8, 0.05);
    const ThemePalette hardware = StylePalette::effective(ThemeKey::Ondrel, ThemeVariant::Dark, StyleKey::Hardware);
    EXPECT_EQ(hexName(hardware.raised), "232424");
    // Agrees with mixing 0x1E1C18 toward the raised 0x232424 at 0.6875: green is 28 + 8 × 0.6875 =
    // 33.5, rounded up to 34, or 0x22.
    EXPECT_EQ(hexName(hardware.surface), "212220");
    EXPECT_EQ(hexName(hardware.hairline), "2D353D");
    EXPECT_EQ(StylePalette::effective(ThemeKey::Seal, ThemeVariant::Light, StyleKey::Sarang).plate, 0x050607u);
}

// One expected result. The initializers below are positional, so reordering these fields would
// silently swap colours of the same type.
struct LiftedRow {
    StyleKey style;
    ThemeKey theme;
    ThemeVariant variant;
    std::uint32_t mark, danger, text2, knobOn;
    ThemeLimitsCTA cta;
};

/// Test names and failure messages show the row's style, theme and variant.
void PrintTo(const LiftedRow &row, std::ostream *out)
{
    *out << qPrintable(rawValue(row.style) + QLatin1Char('_') + rawValue(row.theme) + QLatin1Char('_')
                       + rawValue(row.variant));
}

class StylePaletteLifted : public ::testing::TestWithParam<LiftedRow>
{
};

TEST_P(StylePaletteLifted, MatchesTheWorkedTable)
{
    const LiftedRow &row = GetParam();
    const ThemePalette p = StylePalette::effective(row.theme, row.variant, row.style);
    EXPECT_EQ(hexName(p.mark), hexName(row.mark));
    // accentText has no column of its own because it must equal mark in every row.
    EXPECT_EQ(hexName(p.accentText), hexName(row.mark));
    EXPECT_EQ(hexName(p.danger), hexName(row.danger));
    EXPECT_EQ(hexName(p.text2), hexName(row.text2));
    EXPECT_EQ(hexName(p.knobOn), hexName(row.knobOn));
    EXPECT_EQ(p.limitsCTA, row.cta);
}

namespace {
using S = StyleKey;
using T = ThemeKey;
constexpr auto D = ThemeVariant::Dark;
constexpr auto L = ThemeVariant::Light;
constexpr auto A = ThemeLimitsCTA::AccentText;
constexpr auto X = ThemeLimitsCTA::Text;
} // namespace

// Twenty rows: two styles by five themes by two variants. Sarang's dark and light rows match in
// pairs, while Hardware's can differ, as in Cypress, where both the mark and the limitsCTA change.
INSTANTIATE_TEST_SUITE_P(
    Worked, StylePaletteLifted,
    ::testing::Values(
        LiftedRow{S::Sarang, T::Ondrel, D, 0x647CFE, 0xFF453A, 0x9AA3A9, 0x050607, A},
        LiftedRow{S::Sarang, T::Ondrel, L, 0x647CFE, 0xFF453A, 0x9AA3A9, 0x050607, A},
        LiftedRow{S::Sarang, T::Seal, D, 0xE45A45, 0xFE5043, 0x9AA3A9, 0x050607, X},
        LiftedRow{S::Sarang, T::Seal, L, 0xE45A45, 0xFE5043, 0x9AA3A9, 0x050607, X},
        LiftedRow{S::Sarang, T::Nordic, D, 0xF7B53B, 0xFF9E91, 0x9AA3A9, 0x050607, A},
        LiftedRow{S::Sarang, T::Nordic, L, 0xF7B53B, 0xFF9E91, 0x9AA3A9, 0x050607, A},
        LiftedRow{S::Sarang, T::Cypress, D, 0x6FAE8E, 0xFE7061, 0x9AA3A9, 0x050607, X},
        LiftedRow{S::Sarang, T::Cypress, L, 0x6FAE8E, 0xFE7061, 0x9AA3A9, 0x050607, X},
        LiftedRow{S::Sarang, T::Glacier, D, 0x82A4BD, 0xFE5447, 0x9AA3A9, 0x050607, X},
        LiftedRow{S::Sarang, T::Glacier, L, 0x82A4BD, 0xFE5447, 0x9AA3A9, 0x050607, X},
        LiftedRow{S::Hardware, T::Ondrel, D, 0x6A82FF, 0xFE493D, 0x748EAE, 0x1E1C18, A},
        LiftedRow{S::Hardware, T::Ondrel, L, 0x6A82FF, 0xFE493D, 0x748EAE, 0x1E1C18, A},
        LiftedRow{S::Hardware, T::Seal, D, 0xEE5943, 0xFE5043, 0xB57D72, 0x1E1C18, X},
        LiftedRow{S::Hardware, T::Seal, L, 0xEE5942, 0xFE5043, 0xB57D72, 0x1E1C18, X},
        LiftedRow{S::Hardware, T::Nordic, D, 0xF7B53B, 0xFF9E91, 0x9B8A71, 0x1E1C18, A},
        LiftedRow{S::Hardware, T::Nordic, L, 0xB78321, 0xFF9E91, 0x9B8A71, 0x1E1C18, A},
        LiftedRow{S::Hardware, T::Cypress, D, 0x6FAE8E, 0xFE7061, 0x88907D, 0x1E1C18, A},
        LiftedRow{S::Hardware, T::Cypress, L, 0x60987E, 0xFE7061, 0x88907D, 0x1E1C18, X},
        LiftedRow{S::Hardware, T::Glacier, D, 0x82A4BD, 0xFE5447, 0x68968F, 0x1E1C18, A},
        LiftedRow{S::Hardware, T::Glacier, L, 0x6893AF, 0xFE5447, 0x68968F, 0x1E1C18, X}),
    [](const ::testing::TestParamInfo<LiftedRow> &info) {
        // GoogleTest accepts only letters, digits and underscores in these names and requires them
        // to be unique, hence the underscore separator and no second row for the same style, theme
        // and variant.
        return (rawValue(info.param.style) + u'_' + rawValue(info.param.theme) + u'_' + rawValue(info.param.variant))
            .toStdString();
    });
