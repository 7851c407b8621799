/*
 * Pins the design tokens and the rules that choose among them: font role from size and weight,
 * font face from style and availability, shadow values by theme variant, paints and accents from
 * palettes, and contrast minimums for foreground tokens. The tests share no state and compare
 * plain values, so no widget is created. Where a rule picks one field of an accent palette, the
 * palette holds distinct numbers, so the result itself shows which field was read.
 */
#include "FerrickDesign/DSAccentRole.h"
#include "FerrickDesign/DSContrast.h"
#include "FerrickDesign/DSControlPaint.h"
#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontResolution.h"
#include "FerrickDesign/DSShadowStyle.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignEnvironment.h"
#include "FerrickDesign/ThemeTable.h"

#include <gtest/gtest.h>

using namespace ferrick::design;

TEST(DSFont, RoleFromSizeAndWeight)
{
    struct Row {
        double size;
        int weight;
        DSFontRole role;
    };
    // The rows sit on both sides of each boundary. Size 15 gives Title, but 14 stays Body even in
    // bold; at 12, medium makes a Label while regular stays Body; at 11, regular drops to Caption
    // while medium is still a Label.
    const Row rows[] = {
        {14, DSWeight::bold, DSFontRole::Body},      {15, DSWeight::semibold, DSFontRole::Title},
        {12, DSWeight::bold, DSFontRole::Label},     {12, DSWeight::medium, DSFontRole::Label},
        {13, DSWeight::medium, DSFontRole::Body},    {11, DSWeight::regular, DSFontRole::Caption},
        {12, DSWeight::regular, DSFontRole::Body},   {11, DSWeight::medium, DSFontRole::Label},
        {10, DSWeight::light, DSFontRole::Caption},  {30, DSWeight::black, DSFontRole::Title},
    };
    for (const Row &r : rows)
        EXPECT_EQ(DSFont::text(r.size, r.weight).role, r.role) << r.size << " pt, weight " << r.weight;
    // The Display role starts at exactly 22 and comes from display(); text() above gives Title
    // even at size 30.
    EXPECT_EQ(DSFont::display(21.9, DSWeight::bold).role, DSFontRole::Title);
    EXPECT_EQ(DSFont::display(22, DSWeight::bold).role, DSFontRole::Display);
    EXPECT_TRUE(DSFont::mono(12, DSWeight::regular).base.monospaced);
    EXPECT_EQ(DSFont::content(13, DSWeight::regular).role, DSFontRole::Content);
    // Asking for monospaced digits sets a flag on the copy and leaves role and size as they were,
    // so a caption with ticking digits is still a caption.
    const DSFontSpec digits = DSFont::caption.monospacedDigit();
    EXPECT_TRUE(digits.digits);
    EXPECT_EQ(digits.role, DSFont::caption.role);
    EXPECT_EQ(digits.size, DSFont::caption.size);
    EXPECT_EQ(DSFont::headline.role, DSFontRole::Title);
    EXPECT_EQ(DSFont::headline.size, 15);
}

TEST(DSFontResolution, StyleFaceOrBase)
{
    // The predicate answers whether a font family is available, so both outcomes can be tested
    // without depending on the installed fonts.
    auto all = [](DSFontFamily) { return true; };
    auto none = [](DSFontFamily) { return false; };
    const DSFontResolution painted = DSFontResolution::resolve(DSFont::title, StyleKey::Painted, all);
    // The title's size of 22 is multiplied by the style's 1.11, giving 24.42.
    EXPECT_EQ(painted, (DSFontResolution{false, DSFontFamily::Stencil, 900, 22 * 1.11, true, 0.04}));
    const DSFontResolution missing = DSFontResolution::resolve(DSFont::title, StyleKey::Painted, none);
    EXPECT_TRUE(missing.usesBase);
    EXPECT_DOUBLE_EQ(missing.size, 22 * 1.11) << "the style's scale still applies";
    // This style resolves to the base font although the predicate reports every family as
    // available, so here the base is the style's own choice and not a fallback.
    const DSFontResolution system = DSFontResolution::resolve(DSFont::body, StyleKey::Ondrel, all);
    EXPECT_TRUE(system.usesBase);
    EXPECT_EQ(system.family, DSFontFamily::System);
}

TEST(DSShadowStyle, ResolvesByVariant)
{
    struct Row {
        const DSShadowStyle *style;
        double dark, light;
    };
    // In each row the light opacity is 0.4 times the dark one: 0.5 gives 0.2, 0.55 gives 0.22 and
    // 0.6 gives 0.24. The light value is compared with a tolerance because such products may not
    // be exact in floating point.
    for (const Row &r : {Row{&DSShadowStyle::sm, 0.5, 0.2}, Row{&DSShadowStyle::md, 0.55, 0.22},
                         Row{&DSShadowStyle::lg, 0.6, 0.24}}) {
        const auto dark = r.style->resolved(ThemeVariant::Dark);
        const auto light = r.style->resolved(ThemeVariant::Light);
        EXPECT_DOUBLE_EQ(dark.opacity, r.dark);
        EXPECT_EQ(dark.red + dark.green + dark.blue, 0.0);
        EXPECT_NEAR(light.opacity, r.light, 1e-12);
        // The light variant tints the shadow, while the dark one is black; the radius stays the
        // same in both.
        EXPECT_DOUBLE_EQ(light.red, 40.0 / 255.0);
        EXPECT_DOUBLE_EQ(light.blue, 20.0 / 255.0);
        EXPECT_EQ(light.radius, r.style->radius);
    }
    EXPECT_EQ(DSShadowStyle::lg.y, 16);
    EXPECT_EQ(DSShadowStyle::withColor(Qt::red, 3, 4).darkOpacity, 0.55);
}

TEST(DSControlPaint, HexReadsStoredFields)
{
    const ThemePalette &theme = ThemeTable::palette(ThemeKey::Nordic, ThemeVariant::Dark);
    // Each value equals its position, so a result of 4 means that the fourth field was read.
    const AccentResolvedPalette accent{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(hex(DSControlPaint::Clear, theme, accent));
    EXPECT_EQ(hex(DSControlPaint::AccentMark, theme, accent), 1u);
    EXPECT_EQ(hex(DSControlPaint::AccentFill, theme, accent), 4u);
    EXPECT_EQ(hex(DSControlPaint::AccentOn, theme, accent), 5u);
    EXPECT_EQ(hex(DSControlPaint::Elevated, theme, accent), theme.raised);
    EXPECT_EQ(hex(DSControlPaint::SurfaceTone, theme, accent), theme.surface);
    EXPECT_EQ(hex(DSControlPaint::Border, theme, accent), theme.hairline);
    EXPECT_EQ(hex(DSControlPaint::TextMuted, theme, accent), theme.text3);
    DesignEnvironment env;
    // Clear has no hex value, so the environment has to turn it into a fully transparent colour.
    EXPECT_EQ(env.paint(DSControlPaint::Clear).alpha(), 0);
    EXPECT_EQ(env.paint(DSControlPaint::Text), QColor(0xF4, 0xF5, 0xF7));
}

TEST(DSAccentRoleColor, TintFollowsMenuHouseAndScheme)
{
    const AccentResolvedPalette p{1, 2, 3, 4, 5, 6, 7, 8};
    // With the last argument true, the scheme decides between fields 8 and 7; with it false, both
    // schemes read field 2.
    EXPECT_EQ(DSAccentRoleColor::hex(DSAccentRole::Tint, p, ColorScheme::Dark, true), 8u);
    EXPECT_EQ(DSAccentRoleColor::hex(DSAccentRole::Tint, p, ColorScheme::Light, true), 7u);
    EXPECT_EQ(DSAccentRoleColor::hex(DSAccentRole::Tint, p, ColorScheme::Dark, false), 2u);
    EXPECT_EQ(DSAccentRoleColor::hex(DSAccentRole::Tint, p, ColorScheme::Light, false), 2u);
    for (bool menu : {false, true})
        EXPECT_EQ(DSAccentRoleColor::hex(DSAccentRole::Mark, p, ColorScheme::Light, menu), 1u);
}

TEST(DSPalette, ForegroundTokens)
{
    // Stops on a wrong count, as the fixed indexes below rely on it.
    ASSERT_EQ(DSPalette::foregroundTokens.size(), 18u);
    EXPECT_STREQ(DSPalette::foregroundTokens.front().name, "text");
    EXPECT_EQ(DSPalette::foregroundTokens[3].hex, DSPalette::primary);
    EXPECT_STREQ(DSPalette::foregroundTokens[10].name, "secondaryButtonBorder");
    EXPECT_STREQ(DSPalette::foregroundTokens.back().name, "notePurple");
    // The required ratio goes by position: indexes 0 to 9 need 4.5 and 10 to 17 need 3.0. A token
    // inserted among the first ten moves this boundary and the index checks above.
    for (std::size_t i = 0; i < DSPalette::foregroundTokens.size(); ++i)
        EXPECT_EQ(DSPalette::foregroundTokens[i].minimumRatio, i < 10 ? 4.5 : 3.0) << DSPalette::foregroundTokens[i].name;
}
