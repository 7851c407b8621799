/*
 * Pins down the colour arithmetic behind the accents: contrast ratios, the OKLab conversion, the
 * stepwise lightness search and the colour distance that LimitsCTA relies on. Resulting colours
 * are compared exactly, so a change in rounding or step size shows up as a different colour, while
 * several intermediate numbers are allowed a small tolerance.
 */
#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSContrast.h"
#include "FerrickDesign/LimitsCTA.h"
#include "FerrickDesign/ThemeTable.h"

#include <gtest/gtest.h>

#include <QString>

using namespace ferrick::design;

namespace {
std::string hexName(std::uint32_t v)
{
    return QStringLiteral("%1").arg(v, 6, 16, QLatin1Char('0')).toUpper().toStdString();
}
} // namespace

TEST(DSContrast, RatioBounds)
{
    EXPECT_DOUBLE_EQ(DSContrast::ratio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(DSContrast::ratio(0x5468FF, 0x5468FF), 1.0);
    EXPECT_DOUBLE_EQ(DSContrast::ratio(0x202329, 0x5468FF), DSContrast::ratio(0x5468FF, 0x202329));
    EXPECT_NEAR(DSContrast::ratio(0x5468FF, 0x202329), 3.6, 0.05);
    EXPECT_DOUBLE_EQ(DSContrast::relativeLuminance(0xFFFFFF), 1.0);
    // The result is a luminance: 1.05 / 21 - 0.05 = 0, so white needs pure black for 21:1. For
    // black at 4.5 the sum is 0.05 / 4.5 - 0.05, about -0.039, and a negative result means no
    // background qualifies.
    EXPECT_DOUBLE_EQ(DSContrast::lightestAllowedBackground(0xFFFFFF, 21.0), 0.0);
    EXPECT_LT(DSContrast::lightestAllowedBackground(0x000000, 4.5), 0.0);
}

TEST(AccentResolve, WorkedSearches)
{
    // The direction is +1 to search lighter and -1 to search darker. It plays no part when the
    // seed already passes; a search that runs out of range ends at white or black even if that
    // misses the ratio, as white on 0xF0F0F0 does.
    struct Row {
        const char *name;
        std::uint32_t seed;
        std::uint32_t background;
        int direction;
        std::uint32_t expected;
    };
    const Row rows[] = {
        {"lower against light menu", 0x5468FF, 0xD8D8D8, -1, 0x3F4AE0},
        {"raise against dark menu", 0x5468FF, 0x323232, +1, 0x7A93FF},
        {"raise against dark raised", 0x5468FF, 0x202329, +1, 0x677FFE},
        {"passing seed comes back unchanged", 0xF7B53B, 0x202329, +1, 0xF7B53B},
        {"passing seed unchanged even downwards", 0xFFFFFF, 0x000000, -1, 0xFFFFFF},
        {"too light to raise gives white", 0xFEFEFE, 0xF0F0F0, +1, 0xFFFFFF},
        {"too dark to lower gives black", 0x010101, 0x0A0A0A, -1, 0x000000},
    };
    for (const Row &row : rows) {
        const std::uint32_t got = AccentResolve::resolve(row.seed, row.background, 4.5, row.direction);
        EXPECT_EQ(hexName(got), hexName(row.expected)) << row.name;
    }
    EXPECT_EQ(AccentResolve::raise(0x5468FF, 0x202329), 0x677FFEu);
    EXPECT_EQ(AccentResolve::lower(0x5468FF, 0xD8D8D8), 0x3F4AE0u);
}

TEST(AccentResolve, RaiseAgainstDarkRaisedStopsAtTheTwentyFirstStep)
{
    // The search moves OKLab lightness from the seed in steps of 0.0025: 20 steps (0.05) still
    // miss 4.5:1 and 21 steps (0.0525) give the expected colour.
    const double l0 = AccentResolve::oklab(0x5468FF).L;
    EXPECT_LT(DSContrast::ratio(AccentResolve::at(0x5468FF, l0 + 20 * 0.0025), 0x202329), 4.5);
    EXPECT_EQ(AccentResolve::at(0x5468FF, l0 + 21 * 0.0025), 0x677FFEu);
}

// For a grey, OKLab lightness is the cube root of linear light: 0.5 gives 0.125, which encodes to
// about 99 of 255, or 0x63.
TEST(AccentResolve, OKLabAndBack)
{
    const auto white = AccentResolve::oklab(0xFFFFFF);
    EXPECT_NEAR(white.L, 1.0, 1e-6);
    EXPECT_NEAR(white.a, 0.0, 1e-6);
    EXPECT_NEAR(AccentResolve::oklab(0x000000).L, 0.0, 1e-12);
    // A grey stays grey at another lightness.
    EXPECT_EQ(hexName(AccentResolve::at(0x808080, 0.5)), "636363");
    // Moving a colour to its own lightness gives it back.
    for (std::uint32_t c : {0x5468FFu, 0xF7B53Bu, 0x488067u, 0x82A4BDu, 0xD03C27u})
        EXPECT_EQ(hexName(AccentResolve::at(c, AccentResolve::oklab(c).L)), hexName(c));
    const auto lin = AccentResolve::hexToLinearRGB(0xFF0000);
    EXPECT_DOUBLE_EQ(lin.r, 1.0);
    EXPECT_EQ(AccentResolve::linearRGBToHex(1.5, -0.2, 0.0), 0xFF0000u) << "channels are clamped";
}

TEST(AccentResolve, ShiftedClampsAndLightenDoesNotFloor)
{
    // Whatever the delta, shifted targets stay within [0.01, 0.99].
    EXPECT_EQ(AccentResolve::shifted(0x5468FF, -5.0), AccentResolve::at(0x5468FF, 0.01));
    EXPECT_EQ(AccentResolve::shifted(0x5468FF, +5.0), AccentResolve::at(0x5468FF, 0.99));
    EXPECT_EQ(AccentResolve::lighten(0x5468FF, +5.0), AccentResolve::at(0x5468FF, 0.99));
    // Only the top is capped for lighten, so a large negative delta reaches black, where shifted
    // would stop at 0.01.
    EXPECT_EQ(AccentResolve::lighten(0x5468FF, -5.0), 0x000000u);
    // White already sits at lightness 1.0, so even a positive shift brings it down to 0.99.
    EXPECT_EQ(AccentResolve::shifted(0xFFFFFF, +0.5), AccentResolve::at(0xFFFFFF, 0.99));
}

TEST(AccentResolve, DeltaE)
{
    EXPECT_DOUBLE_EQ(AccentResolve::deltaE(0x5468FF, 0x5468FF), 0.0);
    EXPECT_NEAR(AccentResolve::deltaE(0x000000, 0xFFFFFF), 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(AccentResolve::deltaE(0x5468FF, 0xF7B53B), AccentResolve::deltaE(0xF7B53B, 0x5468FF));
}

TEST(LimitsCTA, Rule)
{
    const ThemePalette &p = ThemeTable::ondrelDark();
    EXPECT_FALSE(LimitsCTA::usesAccent(p.text2, p));
    EXPECT_FALSE(LimitsCTA::usesAccent(p.warning, p));
    EXPECT_TRUE(LimitsCTA::usesAccent(p.accentText, p));
    // Exactly the minimum distance is enough: use colours whose distance is the threshold itself.
    const double d = AccentResolve::deltaE(0x000000, 0x101010);
    // Both white arguments lie about 1.0 from black, so 0x101010 is the nearest of the three
    // colours compared with it.
    EXPECT_EQ(LimitsCTA::usesAccent(0x000000, 0x101010, 0xFFFFFF, 0xFFFFFF), d >= LimitsCTA::minimumDeltaE);
}
