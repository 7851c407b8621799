/*
 * Checks the token set that StyleTable returns for a style key: the lookup itself, some exact
 * values, traits that belong to particular styles, and the scaling of corner radii. The loops run
 * over allCases, so a key or role listed there is covered without naming it here. The trait rules
 * compare two booleans, so they fail both when the named style loses its trait and when another
 * style gains it.
 */
#include "FerrickDesign/StyleTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick::design;
using ferrick::core::allCases;

TEST(StyleTable, EachSetCarriesItsKeyAndAllRoles)
{
    for (StyleKey style : allCases<StyleKey>()) {
        const StyleTokens &t = StyleTable::tokens(style);
        EXPECT_EQ(t.key, style);
        // A weight below 100 fails, so a role whose weight was left at 0 shows up here.
        for (DSFontRole role : allCases<DSFontRole>())
            EXPECT_GE(t.font(role).weight, 100);
    }
}

TEST(StyleTable, DistinguishingTokens)
{
    EXPECT_EQ(StyleTable::tokens(StyleKey::Manual).radii.md, 0);
    const StyleFontSpec label = StyleTable::tokens(StyleKey::Manual).font(DSFontRole::Label);
    EXPECT_EQ(label, (StyleFontSpec{DSFontFamily::Archivo, 600, true, 0.12, 0.955}));
    EXPECT_EQ(StyleTable::tokens(StyleKey::Painted).font(DSFontRole::Title),
              (StyleFontSpec{DSFontFamily::Stencil, 900, true, 0.04, 1.11}));
    EXPECT_EQ(StyleTable::tokens(StyleKey::Sarang).font(DSFontRole::Caption),
              (StyleFontSpec{DSFontFamily::Syncopate, 700, true, 0.12, 0.82}));
    EXPECT_EQ(StyleTable::tokens(StyleKey::Hardware).font(DSFontRole::Content),
              (StyleFontSpec{DSFontFamily::PlexMono, 400, false, 0, 0.92}));
    EXPECT_EQ(StyleTable::tokens(StyleKey::Painted).radii.orb, StyleOrbShape::rounded(4));
    EXPECT_NE(StyleTable::tokens(StyleKey::Hardware).radii.orb, StyleOrbShape::rounded(4));

    for (StyleKey style : allCases<StyleKey>()) {
        const StyleTokens &t = StyleTable::tokens(style);
        SCOPED_TRACE(ferrick::core::rawValue(style).toStdString());
        EXPECT_EQ(t.corner == StyleCorner::Chamfer, style == StyleKey::Sarang);
        EXPECT_EQ(t.anatomy.header == HeaderAnatomy::Chip, style == StyleKey::Painted);
        EXPECT_EQ(t.anatomy.switchShape == SwitchShape::Capsule, style == StyleKey::Ondrel);
        // Ondrel and Hardware must be false here and the remaining styles true.
        EXPECT_EQ(t.framesInsteadOfShadows, style != StyleKey::Ondrel && style != StyleKey::Hardware);
    }
    // Ondrel leaves text as it is: no capitals, no tracking and a scale of 1 for every role.
    for (DSFontRole role : allCases<DSFontRole>()) {
        const StyleFontSpec f = StyleTable::tokens(StyleKey::Ondrel).font(role);
        EXPECT_FALSE(f.uppercase);
        EXPECT_EQ(f.tracking, 0);
        EXPECT_EQ(f.sizeScale, 1);
    }
}

TEST(StyleTokens, ScaledRadius)
{
    struct Row {
        const char *name;
        StyleKey style;
        double r;
        double expected;
    };
    // NaN compares false with everything, so a guard such as r <= 0 would let it through; its row
    // below demands 0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows sit on, between, below and above the breakpoints, two of which they place at 6 and
    // 18. Painted turns 6 into 2 and Hardware turns 18 into 10, while zero, negative and NaN input
    // give 0.
    const Row rows[] = {
        {"ondrel identity between breakpoints", StyleKey::Ondrel, 7, 7},
        {"ondrel identity above panel", StyleKey::Ondrel, 36, 36},
        {"manual flattens everything", StyleKey::Manual, 12, 0},
        {"hardware between md and lg", StyleKey::Hardware, 10, 6},
        {"sarang above panel", StyleKey::Sarang, 24, 24},
        {"breakpoint sm", StyleKey::Painted, 6, 2},
        {"breakpoint panel", StyleKey::Hardware, 18, 10},
        {"below sm", StyleKey::Sarang, 3, 1.5},
        {"zero", StyleKey::Ondrel, 0, 0},
        {"negative", StyleKey::Hardware, -3, 0},
        {"not a number", StyleKey::Sarang, nan, 0},
        {"painted between lg and panel", StyleKey::Painted, 15, 4.5},
    };
    // EXPECT_DOUBLE_EQ allows a few units of rounding, which a computed result such as 4.5 may
    // need.
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(StyleTable::tokens(row.style).scaledRadius(row.r), row.expected) << row.name;
}
