// Pure tables and geometry of the component kit: shapes, inks, and the paint
// table of every control, as tables of named cases.
#include "FerrickDesign/AccentResolve.h"
#include "FerrickDesign/DSBorderedButton.h"
#include "FerrickDesign/DSButton.h"
#include "FerrickDesign/DSFrameInk.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSProgressBar.h"
#include "FerrickDesign/DSPressableButton.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSSettingsRowLayout.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "FerrickDesign/DSSlider.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSTextButton.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/ScrollEdgeFade.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/StyleTable.h"
#include "FerrickDesign/ThemeTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick::design;
using P = DSControlPaint;

namespace {

// Stands for a radius without limit. The shape cases expect it to be cut to half the shorter side,
// 20 in a 100 × 40 rectangle, so it must pass through the arithmetic without turning into NaN.
constexpr double inf = std::numeric_limits<double>::infinity();
// Every ordered comparison with NaN is false, so it slips through a plain clamp. The cases that
// feed it in expect a definite result: 0 for a fraction, Below for a row.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Each path element converts to its point and loses its type, so the list describes an outline
// only when the path is made of straight lines; a curve would add its control points as if they
// were corners.
std::vector<QPointF> polygonPoints(const QPainterPath &path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.push_back(path.elementAt(i));
    return points;
}

} // namespace

// ---- Style shapes -----------------------------------------------------------

struct CornerCase {
    const char *name;
    // The shape is held with its insets already applied, while the rectangle of the row stays the
    // outer one; the shape itself has to take the inset into account.
    DSStyleShape shape;
    QRectF rect;
    // The corner after both inset and clamp, in the units of the rectangle.
    double expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const CornerCase &row, std::ostream *out) { *out << row.name; }

class DSStyleShapeCornerTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(DSStyleShapeCornerTest, CornerSizeFollowsInsetAndClamp)
{
    const CornerCase &c = GetParam();
    // The comparison allows a few units in the last place, which 5 − 0.4 = 4.6 needs, as neither
    // 0.4 nor 4.6 has an exact binary form.
    EXPECT_DOUBLE_EQ(c.shape.cornerSize(c.rect), c.expected);
}

// The clamp is half the shorter side: 30 in a 40-high rectangle becomes 20. A round corner loses
// the whole inset (8 − 1 = 7, and 1 − 3 stops at 0), a chamfer four tenths of it (5 − 0.4 = 4.6).
// In the last row an inset of 30 on both sides leaves no height at all, and the corner is 0. Row
// names become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DSStyleShapeCornerTest,
    ::testing::Values(
        CornerCase{"RoundPlain", DSStyleShape(8, StyleCorner::Round), QRectF(0, 0, 100, 40), 8},
        CornerCase{"RoundClampedToHalf", DSStyleShape(30, StyleCorner::Round), QRectF(0, 0, 100, 40), 20},
        CornerCase{"RoundInfiniteIsCapsule", DSStyleShape(inf, StyleCorner::Round), QRectF(0, 0, 100, 40), 20},
        CornerCase{"RoundInsetSubtractsFully", DSStyleShape(8, StyleCorner::Round).inset(1), QRectF(0, 0, 100, 40), 7},
        CornerCase{"RoundInsetNeverNegative", DSStyleShape(1, StyleCorner::Round).inset(3), QRectF(0, 0, 100, 40), 0},
        CornerCase{"ChamferInsetSubtractsFourTenths", DSStyleShape(5, StyleCorner::Chamfer).inset(1),
                   QRectF(0, 0, 100, 40), 4.6},
        CornerCase{"ChamferClampedToHalf", DSStyleShape(50, StyleCorner::Chamfer), QRectF(0, 0, 100, 40), 20},
        CornerCase{"ChamferInfinite", DSStyleShape(inf, StyleCorner::Chamfer), QRectF(0, 0, 100, 40), 20},
        CornerCase{"ZeroRadiusSquare", DSStyleShape(0, StyleCorner::Chamfer), QRectF(0, 0, 100, 40), 0},
        CornerCase{"ConsumedByInset", DSStyleShape(8, StyleCorner::Round).inset(30), QRectF(0, 0, 100, 40), 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A rectangle without width or without height must give no outline, whichever corner is used;
// otherwise a stroke could still leave a line where nothing should be drawn.
TEST(DSStyleShapeTest, EmptyRectanglesGiveEmptyPaths)
{
    for (StyleCorner corner : {StyleCorner::Round, StyleCorner::Chamfer}) {
        EXPECT_TRUE(DSStyleShape(8, corner).path(QRectF(0, 0, 0, 40)).isEmpty());
        EXPECT_TRUE(DSStyleShape(8, corner).path(QRectF(0, 0, 40, 0)).isEmpty());
        // The rectangle is not empty here but the inset uses it up: 40 − 2 × 20 = 0 in both
        // directions.
        EXPECT_TRUE(DSStyleShape(8, corner).inset(20).path(QRectF(0, 0, 40, 40)).isEmpty());
    }
}

TEST(DSStyleShapeTest, ChamferIsTheOctagonThroughTheCutPoints)
{
    const QPainterPath path = DSStyleShape(5, StyleCorner::Chamfer).path(QRectF(0, 0, 100, 40));
    const std::vector<QPointF> points = polygonPoints(path);
    // The order is checked as well as the places: the outline starts on the top edge just after
    // the left cut and runs clockwise on screen, each cut taking 5 off both edges it joins. The
    // ninth point is the first again, which closes the path.
    const std::vector<QPointF> expected = {{5, 0},   {95, 0},  {100, 5}, {100, 35}, {95, 40},
                                           {5, 40},  {0, 35},  {0, 5},   {5, 0}};
    // This has to stop the test on a mismatch, because the loop below indexes the expected list by
    // the size of the actual one.
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(points[i], expected[i]) << "point " << i;
}

// The cut is clamped to 20, half the height, so the left edge shrinks to the single point (0, 20).
// The slanted edge there runs along x + y = 20: the point (1, 5) sums to 6 and lies outside, while
// (1, 20) lies just within the tip. The flat top is left between x = 20 and x = 80.
TEST(DSStyleShapeTest, InfiniteChamferComesToAPointOnTheShortSides)
{
    const QPainterPath path = DSStyleShape(inf, StyleCorner::Chamfer).path(QRectF(0, 0, 100, 40));
    EXPECT_TRUE(path.contains(QPointF(1, 20)));    // the left tip
    EXPECT_FALSE(path.contains(QPointF(1, 5)));     // cut away near the corner
    EXPECT_TRUE(path.contains(QPointF(50, 1)));
}

TEST(DSStyleShapeTest, RoundCornersCutTheCornerAndKeepTheBounds)
{
    // The rectangle is placed away from the origin so that an outline built from its size alone
    // would fail.
    const QRectF rect(10, 10, 100, 40);
    const QPainterPath path = DSStyleShape(12, StyleCorner::Round).path(rect);
    EXPECT_EQ(path.boundingRect(), rect);
    // The corner circle has its centre at (22, 22) and radius 12; this point is about 15.6 away
    // from it, so it is cut off.
    EXPECT_FALSE(path.contains(QPointF(11, 11)));
    EXPECT_TRUE(path.contains(QPointF(60, 30)));
    // Halfway down the side the outline is straight, from y = 22 to y = 38, so even half a point
    // inside the edge counts as inside.
    EXPECT_TRUE(path.contains(QPointF(10.5, 30)));
    // A capsule's ends are half circles: a point inside the circle of radius 20 at the end is inside.
    const QPainterPath capsule = DSStyleShape(inf, StyleCorner::Round).path(rect);
    // The left end has its centre at (30, 30). This point is 18 away, within the radius of 20; the
    // next one is about 24.8 away.
    EXPECT_TRUE(capsule.contains(QPointF(12, 30)));
    EXPECT_FALSE(capsule.contains(QPointF(13, 12)));
}

TEST(DSStyleShapeTest, InsetMovesTheOutlineInward)
{
    const QPainterPath inner = DSStyleShape(8, StyleCorner::Round).inset(2).path(QRectF(0, 0, 50, 30));
    // Callers pass the outer rectangle and the shape moves the outline itself: 2 off each side
    // turns 50 × 30 into 46 × 26 starting at (2, 2). A caller that also shrank the rectangle would
    // apply the inset twice.
    EXPECT_EQ(inner.boundingRect(), QRectF(2, 2, 46, 26));
}

// ---- Radius roles -----------------------------------------------------------

TEST(DSRoundedRectangleTest, RadiusOfEveryRoleInEveryStyle)
{
    for (StyleKey style : ferrick::core::allCases<StyleKey>()) {
        const StyleTokens &t = StyleTable::tokens(style);
        SCOPED_TRACE(ferrick::core::rawValue(style).toStdString());
        EXPECT_EQ(DSRoundedRectangle::radius(DSRadiusRole::Sm, t), t.radii.sm);
        EXPECT_EQ(DSRoundedRectangle::radius(DSRadiusRole::Md, t), t.radii.md);
        EXPECT_EQ(DSRoundedRectangle::radius(DSRadiusRole::Lg, t), t.radii.lg);
        EXPECT_EQ(DSRoundedRectangle::radius(DSRadiusRole::Panel, t), t.radii.panel);
        EXPECT_EQ(DSRoundedRectangle::radius(DSRadiusRole::Check, t), t.radii.check);
        // Pill is the one role here without a radius of its own in the table. It is endless, and
        // so a capsule, in Ondrel, and falls back to the medium radius in the other styles.
        const double pill = DSRoundedRectangle::radius(DSRadiusRole::Pill, t);
        if (style == StyleKey::Ondrel)
            EXPECT_TRUE(std::isinf(pill));
        else
            EXPECT_EQ(pill, t.radii.md);
    }
}

TEST(DSRoundedRectangleTest, ScaledRadiusUsesTheStyleScale)
{
    const StyleTokens &ondrel = StyleTable::tokens(StyleKey::Ondrel);
    const StyleTokens &manual = StyleTable::tokens(StyleKey::Manual);
    // A scaled radius is a number that each style translates: 12 comes out as the large radius in
    // Ondrel and as 0 in Manual.
    EXPECT_EQ(DSRoundedRectangle::scaled(12).resolvedRadius(ondrel), ondrel.radii.lg);
    EXPECT_EQ(DSRoundedRectangle::scaled(12).resolvedRadius(manual), 0);
    EXPECT_EQ(DSRoundedRectangle::scaled(0).resolvedRadius(ondrel), 0);
    // A negative radius gives a square corner just as zero does, and does not reach the shape as a
    // negative size.
    EXPECT_EQ(DSRoundedRectangle::scaled(-3).resolvedRadius(ondrel), 0);
}

// What is clipped and what is painted must follow the very same path; if the two differed, content
// would spill over the border or leave a gap at the corners. Both ways of giving a radius, by role
// and by scaled number, are compared.
TEST(DSRoundedRectangleTest, ClipAndRectangleShareOneOutline)
{
    const QRectF rect(0, 0, 80, 30);
    for (StyleKey style : {StyleKey::Ondrel, StyleKey::Sarang}) {
        const StyleTokens &t = StyleTable::tokens(style);
        EXPECT_EQ(dsClipPath(rect, t, DSRadiusRole::Md), DSRoundedRectangle(DSRadiusRole::Md).shape(t).path(rect));
        EXPECT_EQ(dsClipPathScaled(rect, t, 6), DSRoundedRectangle::scaled(6).shape(t).path(rect));
    }
}

// The calls are chained in a mixed order on purpose. The second fill takes the place of the first,
// while the strokes gather in a list in the order of the calls, undisturbed by the fill between
// them.
TEST(DSRoundedRectangleTest, FillReplacesAndStrokesKeepTheirOrder)
{
    const DSRoundedRectangle r = DSRoundedRectangle(DSRadiusRole::Lg)
                                     .fill(QColor(Qt::red))
                                     .strokeBorder(QColor(Qt::green), 2)
                                     .fill(QColor(Qt::blue))
                                     .stroke(QColor(Qt::black), 1);
    // The next line reads through the optional, so a missing fill must end the test here.
    ASSERT_TRUE(r.fillBrush().has_value());
    EXPECT_EQ(r.fillBrush()->color(), QColor(Qt::blue));
    ASSERT_EQ(r.strokes().size(), 2u);
    EXPECT_EQ(r.strokes()[0].kind, DSRoundedRectangle::StrokeKind::Inside);
    EXPECT_EQ(r.strokes()[1].kind, DSRoundedRectangle::StrokeKind::Centred);
    // A QPen starts with a miter limit of 2, so a limit of 10 shows that the stroke sets its own
    // and keeps sharper corners pointed.
    EXPECT_EQ(r.strokes()[1].pen.miterLimit(), 10);
}

// ---- Frame ink and inks -----------------------------------------------------

TEST(DSFrameInkTest, FramesStylesUseTextOthersHairline)
{
    for (StyleKey style : ferrick::core::allCases<StyleKey>()) {
        const StyleTokens &t = StyleTable::tokens(style);
        // Only the ink depends on whether a style frames its surfaces instead of shadowing them;
        // the width is the hairline border of the style in both cases.
        EXPECT_EQ(DSFrameInk::token(t), t.framesInsteadOfShadows ? ThemeToken::Text : ThemeToken::Hairline);
        EXPECT_EQ(DSFrameInk::width(t), t.borders.hair);
    }
}

TEST(DSInkColorTest, ThemedHostsUsePaletteTokensAndMenusTheSystem)
{
    const ThemePalette &p = ThemeTable::palette(ThemeKey::Seal, ThemeVariant::Light);
    // Pairs each role with the palette entry it must read. The names do not always match: Outline
    // takes the control colour and Secondary the second text colour.
    const std::pair<DSInkRole, std::uint32_t> table[] = {
        {DSInkRole::Text, p.text},           {DSInkRole::Secondary, p.text2}, {DSInkRole::Separator, p.hairline},
        {DSInkRole::Outline, p.control},     {DSInkRole::Danger, p.danger},
    };
    // The flag decides the kind of source. Without it the source carries the colour value from the
    // palette; with it the source carries just the role, and the palette passed in has no effect.
    for (const auto &[role, hex] : table) {
        EXPECT_EQ(DSInkColor::source(role, false, p), DSInkSource(DSInkToken{hex}));
        EXPECT_EQ(DSInkColor::source(role, true, p), DSInkSource(DSInkSystem{role}));
    }
    EXPECT_NEAR(DSInk::systemColor(DSInkRole::Separator, ColorScheme::Dark).alphaF(), 0.12, 0.01);
}

// ---- Buttons ----------------------------------------------------------------

struct ButtonCase {
    const char *name;
    DSButton::Variant variant;
    ButtonAnatomy anatomy;
    bool enabled;
    // Read in order as fill, label and outline. An empty third entry means no outline at all,
    // which is not the same as an outline painted Clear.
    DSButton::Paints expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ButtonCase &row, std::ostream *out) { *out << row.name; }

class DSButtonPaintsTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(DSButtonPaintsTest, Table)
{
    const ButtonCase &c = GetParam();
    EXPECT_EQ(DSButton::paints(c.variant, c.anatomy, c.enabled), c.expected);
}

using V = DSButton::Variant;
using A = ButtonAnatomy;
// The anatomy changes a primary button only for Inverse, which swaps the accent for text on plate.
// A secondary keeps an outline in every row, but its ink varies: Control when flat, Text for the
// other two. Once disabled, the flat secondary keeps its fill and outline and mutes only the
// label, while the inverse and plinth ones drop to a clear fill with a Border outline. The ghost
// rows have neither fill nor outline.
INSTANTIATE_TEST_SUITE_P(
    Cases, DSButtonPaintsTest,
    ::testing::Values(
        ButtonCase{"PrimaryFlat", V::Primary, A::Flat, true, {P::AccentFill, P::AccentOn, std::nullopt}},
        ButtonCase{"PrimaryInverse", V::Primary, A::Inverse, true, {P::Text, P::Plate, std::nullopt}},
        ButtonCase{"PrimaryPlinth", V::Primary, A::Plinth, true, {P::AccentFill, P::AccentOn, std::nullopt}},
        ButtonCase{"SecondaryFlat", V::Secondary, A::Flat, true, {P::SurfaceTone, P::Text, P::Control}},
        ButtonCase{"SecondaryInverse", V::Secondary, A::Inverse, true, {P::Clear, P::Text, P::Text}},
        ButtonCase{"SecondaryPlinth", V::Secondary, A::Plinth, true, {P::SurfaceTone, P::Text, P::Text}},
        ButtonCase{"GhostPlinth", V::Ghost, A::Plinth, true, {P::Clear, P::Text, std::nullopt}},
        ButtonCase{"PrimaryDisabledInverse", V::Primary, A::Inverse, false, {P::Elevated, P::TextMuted, std::nullopt}},
        ButtonCase{"SecondaryDisabledFlat", V::Secondary, A::Flat, false, {P::SurfaceTone, P::TextMuted, P::Control}},
        ButtonCase{"SecondaryDisabledInverse", V::Secondary, A::Inverse, false, {P::Clear, P::TextMuted, P::Border}},
        ButtonCase{"SecondaryDisabledPlinth", V::Secondary, A::Plinth, false, {P::Clear, P::TextMuted, P::Border}},
        ButtonCase{"GhostDisabled", V::Ghost, A::Flat, false, {P::Clear, P::TextMuted, std::nullopt}}),
    [](const auto &info) { return std::string(info.param.name); });

// Both conditions must hold: the plinth anatomy, and a variant that has a body to stand on the
// lip. A ghost button fails the second, a flat or inverse one the first.
TEST(DSButtonTest, LipOnlyForPlinthPrimaryAndSecondary)
{
    EXPECT_TRUE(DSButton::hasLip(V::Primary, A::Plinth));
    EXPECT_TRUE(DSButton::hasLip(V::Secondary, A::Plinth));
    EXPECT_FALSE(DSButton::hasLip(V::Ghost, A::Plinth));
    EXPECT_FALSE(DSButton::hasLip(V::Primary, A::Flat));
    EXPECT_FALSE(DSButton::hasLip(V::Primary, A::Inverse));
}

TEST(DSButtonTest, LipIsTheBaseDarkenedInOKLabLightness)
{
    const ThemePalette &theme = ThemeTable::palette(ThemeKey::Seal, ThemeVariant::Light);
    AccentResolvedPalette accent;
    // Only the fill is set; the other accent colours keep their defaults, as the enabled lip is
    // derived from the fill alone.
    accent.fill = 0xC8341F;
    const std::uint32_t lip = DSButtonLip::hex(true, theme, accent);
    // The drop is a fixed amount of lightness, not a share of it. The tolerance takes up the
    // rounding to whole colour channels.
    EXPECT_NEAR(AccentResolve::oklab(lip).L, AccentResolve::oklab(0xC8341F).L - 0.1436, 0.01);
    // Disabled, the lip starts from the raised surface of the theme, so the accent no longer shows
    // in it.
    const std::uint32_t disabled = DSButtonLip::hex(false, theme, accent);
    EXPECT_NEAR(AccentResolve::oklab(disabled).L, AccentResolve::oklab(theme.raised).L - 0.1436, 0.01);
    accent.fill = 0x000000;
    // Black has no lightness to lose, and 0 − 0.1436 would be negative. The check accepts 0 to
    // 0.02, so the result has to stay at the dark end of the range and not wrap into another
    // colour.
    EXPECT_NEAR(AccentResolve::oklab(DSButtonLip::hex(true, theme, accent)).L, 0.01, 0.01);
}

// The tracking in the style table is a factor and not a length: a factor of 0.02 would give a
// label spacing of 0.22.
TEST(DSButtonTest, LabelTrackingIsTheStyleTrackingTimesEleven)
{
    for (StyleKey style : ferrick::core::allCases<StyleKey>()) {
        const StyleTokens &t = StyleTable::tokens(style);
        EXPECT_DOUBLE_EQ(DSButton::labelTracking(t), t.font(DSFontRole::Button).tracking * 11);
    }
}

TEST(DSBorderedButtonTest, HoverOrPressElevatesAndDisabledIgnoresBoth)
{
    using B = DSBorderedButton;
    // The arguments are hover, press and enabled, in that order. Either of the first two lifts the
    // fill to Elevated; label and outline stay as they are.
    EXPECT_EQ(B::paints(false, false, true), (B::Paints{P::SurfaceTone, P::Text, P::Control}));
    EXPECT_EQ(B::paints(true, false, true), (B::Paints{P::Elevated, P::Text, P::Control}));
    EXPECT_EQ(B::paints(false, true, true), (B::Paints{P::Elevated, P::Text, P::Control}));
    for (bool hover : {false, true})
        for (bool press : {false, true})
            EXPECT_EQ(B::paints(hover, press, false), (B::Paints{P::SurfaceTone, P::TextMuted, P::Border}));
}

// The fourth argument is the tint, and leaving it out means untinted. It replaces the inks of
// title and outline only, so the fill still answers to hover, and being disabled overrides it
// completely.
TEST(DSBorderedButtonTest, AnAccentTintInksTitleAndOutlineWhileEnabled)
{
    using B = DSBorderedButton;
    EXPECT_EQ(B::paints(false, false, true, true), (B::Paints{P::SurfaceTone, P::AccentMark, P::AccentMark}));
    EXPECT_EQ(B::paints(true, false, true, true), (B::Paints{P::Elevated, P::AccentMark, P::AccentMark}));
    EXPECT_EQ(B::paints(false, false, false, true), (B::Paints{P::SurfaceTone, P::TextMuted, P::Border}))
        << "a disabled button reads as disabled, tinted or not";
}

// The argument is the progress of the press, from 0 at rest to 1 fully pressed. Opacity falls
// evenly on the way: at half it has lost 0.05 of the whole 0.1.
TEST(DSPressableButtonTest, ScaleAndOpacityRunFromRestToPressed)
{
    EXPECT_DOUBLE_EQ(DSPressableButton::scale(0), 1);
    EXPECT_DOUBLE_EQ(DSPressableButton::scale(1), 0.96);
    EXPECT_DOUBLE_EQ(DSPressableButton::opacity(1), 0.9);
    EXPECT_DOUBLE_EQ(DSPressableButton::opacity(0.5), 0.95);
}

// ---- Text buttons, headers, progress, fades -----------------------------------

TEST(DSTextButtonFillTest, HoverFillAndEquality)
{
    const ThemePalette &p = ThemeTable::palette(ThemeKey::Nordic, ThemeVariant::Dark);
    EXPECT_EQ(DSTextButtonFill::hover(false, p), DSTextButtonFill::token(p.raised));
    // On a system surface the palette is passed but not used; the wash stands in for the raised
    // colour.
    EXPECT_EQ(DSTextButtonFill::hover(true, p), DSTextButtonFill::systemWash());
    // Equality has to tell a palette colour from the system wash, so that even a black token does
    // not count as the wash.
    EXPECT_NE(DSTextButtonFill::token(0x000000), DSTextButtonFill::systemWash());
    EXPECT_EQ(DSTextButtonFill::token(0x123456), DSTextButtonFill::token(0x123456));
    // The wash is mostly transparent, so it tints whatever lies under it; the tolerance leaves
    // room for the rounding of the alpha.
    EXPECT_NEAR(DSTextButtonFill::systemWash().color().alphaF(), 0.08, 0.005);
    EXPECT_EQ(DSTextButtonMetrics::targetHeight(DSTextButtonSize::Footer), 28);
    EXPECT_EQ(DSTextButtonMetrics::targetHeight(DSTextButtonSize::Row), 24);
}

TEST(DSSettingsSectionHeaderTest, PaintsByAnatomy)
{
    using H = DSSettingsSectionHeader;
    // The first entry is the ink of the title and the second the fill behind it. A chip is
    // therefore plate-coloured lettering on a block of text colour, and a plain header has no
    // block.
    EXPECT_EQ(H::paints(HeaderAnatomy::Chip), (H::Paints{P::Plate, P::Text}));
    EXPECT_EQ(H::paints(HeaderAnatomy::Plain), (H::Paints{P::TextSecondary, std::nullopt}));
}

TEST(DSProgressBarTest, ClampAndSpokenValue)
{
    // Each row gives the input, the clamped fraction and the spoken text. The value 0.125 is exact
    // in binary, so 12.5 percent is a true tie and must go up to 13, not to the even 12. In the
    // last row the fraction keeps its 0.004 although it is spoken as 0: rounding belongs to the
    // speech, not to the bar.
    const std::tuple<const char *, double, double, const char *> table[] = {
        {"negative", -0.5, 0, "0 percent"}, {"over", 1.7, 1, "100 percent"},   {"nan", notANumber, 0, "0 percent"},
        {"half-up", 0.125, 0.125, "13 percent"}, {"tiny", 0.004, 0.004, "0 percent"},
    };
    for (const auto &[name, fraction, clamped, spoken] : table) {
        SCOPED_TRACE(name);
        EXPECT_DOUBLE_EQ(DSProgressBar::clamped(fraction), clamped);
        EXPECT_EQ(DSProgressBar::spokenValue(fraction), QString::fromLatin1(spoken));
    }
}

struct FadeCase {
    const char *name;
    // The distance scrolled, the height that is visible and the height of the whole content, in
    // the same unit.
    double offset, container, content;
    // The heights of the top and the bottom fade; 0 means that the edge shows none.
    ScrollEdgeFadeState expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const FadeCase &row, std::ostream *out) { *out << row.name; }

class ScrollEdgeFadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(ScrollEdgeFadeTest, StateFromNumbers)
{
    const FadeCase &c = GetParam();
    EXPECT_EQ(ScrollEdgeFade::state(c.offset, c.container, c.content), c.expected);
}

// What lies below is content − container − offset: 600 − 300 − 50 = 250 in the middle row, and 0
// at the end. One point hidden at either edge is not enough to raise a fade, two points below are,
// so rounding in the layout does not make a band flicker. The edges are judged apart, and their
// bands differ in size: 16 at the top, 24 at the bottom.
INSTANTIATE_TEST_SUITE_P(Cases, ScrollEdgeFadeTest,
                         ::testing::Values(FadeCase{"Fits", 0, 300, 200, {0, 0}},
                                           FadeCase{"OnePointOver", 0, 300, 301, {0, 0}},
                                           FadeCase{"TwoPointsOverAtRest", 0, 300, 302, {0, 24}},
                                           FadeCase{"Middle", 50, 300, 600, {16, 24}},
                                           FadeCase{"AtEnd", 300, 300, 600, {16, 0}},
                                           FadeCase{"OnePointScrolled", 1, 300, 600, {0, 24}}),
                         [](const auto &info) { return std::string(info.param.name); });

// These calls take the position as the view reports it, together with the insets. In the first,
// 600 − 24 − 276 − 300 leaves 0 below, so the bottom fade goes. In the last, a position of −20
// with a top inset of 20 counts as 0 scrolled, so the top fade stays away.
TEST(ScrollEdgeFadeGeometryTest, EndInsetAndTopInsetAreDiscounted)
{
    // The last 24 points are end air: at the last item's bottom nothing lies below.
    EXPECT_EQ(ScrollEdgeFade::state(0, 0, 276, 300, 600, 24), (ScrollEdgeFadeState{16, 0}));
    // The same position without an end inset has 24 points of real content below, and the fade
    // returns.
    EXPECT_EQ(ScrollEdgeFade::state(0, 0, 276, 300, 600, 0), (ScrollEdgeFadeState{16, 24}));
    // A top inset alone does not show the top band: the position is measured from the content's top.
    EXPECT_EQ(ScrollEdgeFade::state(20, 0, -20, 300, 600, 0), (ScrollEdgeFadeState{0, 24}));
}

// ---- Settings rows ------------------------------------------------------------

TEST(DSSettingsRowPlacementTest, Rule)
{
    using R = DSSettingsRowPlacement;
    // Beside the control the label gets the width less the control and a gap of 16. Here 300 − 60
    // − 16 = 224 holds its ideal 180. At 216 only 140 are left, which is still accepted although
    // the label must wrap; at 200 the 124 left are too few and the control moves below.
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(300, 180, 60), R::Trailing);
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(200, 180, 60), R::Below);
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(216, 180, 60), R::Trailing);
    // A short label needs no more than its ideal: 196 − 80 − 16 is exactly 100, and an exact fit
    // stays on one line. Half a point less, in the next check, sends the control below.
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(196, 100, 80), R::Trailing);
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(195.5, 100, 80), R::Below);
    // An unknown width or label measure leads to Below, where the two parts do not compete for the
    // same line.
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(notANumber, 100, 80), R::Below);
    EXPECT_EQ(DSSettingsRowPlacementRule::resolve(300, notANumber, 80), R::Below);
}

class DSSettingsRowPlanTest : public ::testing::Test {
protected:
    // A label of ideal 180 × 16 that wraps to two lines below 180; a 60 × 22 control.
    DSSettingsRowMeasures measures(bool withControl = true)
    {
        DSSettingsRowMeasures m;
        m.labelIdeal = [] { return QSizeF(180, 16); };
        // Every width offered to the label is recorded, so a test can see what the plan asked for
        // and not only what came out. The closures hold the fixture itself, so the measures must
        // not be used after the test that made them.
        m.labelAt = [this](double w) {
            labelProposals.push_back(w);
            return QSizeF(std::min(w, 180.0), w < 180 ? 32 : 16);
        };
        // Without a control both functions stay empty, and the plan must recognise that before
        // calling them.
        if (withControl) {
            m.controlIdeal = [] { return QSizeF(60, 22); };
            // This control ignores the width it is offered and answers with the field, read at the
            // time of the call. A test can thus set the field first and play a control that
            // refuses to shrink.
            m.controlAt = [this](double w) { return QSizeF(controlWidth, 22); };
        }
        return m;
    }
    std::vector<double> labelProposals;
    double controlWidth = 60;
};

TEST_F(DSSettingsRowPlanTest, TrailingGivesTheLabelTheRest)
{
    const DSSettingsRowPlan plan = planSettingsRow(300.0, false, measures());
    EXPECT_FALSE(plan.below);
    ASSERT_FALSE(labelProposals.empty());
    // The last proposal is the one that counts, as the plan may measure more than once on its way:
    // 300 − 60 − 16 = 224. The row is then as high as its taller part, the control with 22.
    EXPECT_EQ(labelProposals.back(), 224);
    EXPECT_EQ(plan.size, QSizeF(300, 22));
    EXPECT_EQ(plan.control, QSizeF(60, 22));
}

TEST_F(DSSettingsRowPlanTest, BelowStacksWithEightPoints)
{
    const DSSettingsRowPlan plan = planSettingsRow(200.0, false, measures());
    EXPECT_TRUE(plan.below);
    // Stacked, the label is offered the full 200, no longer the 124 left beside the control. That
    // is more than its ideal 180, so it stays on one line and the height is 16 + 8 + 22 = 46.
    EXPECT_EQ(labelProposals.back(), 200);
    EXPECT_EQ(plan.size, QSizeF(200, 16 + 8 + 22));
}

TEST_F(DSSettingsRowPlanTest, StackedAlwaysBelowAndUnconstrainedSitsSideBySide)
{
    // No width means that nothing limits the row. That alone would put the parts side by side, as
    // the next plan shows, so the request to stack has to win over it.
    EXPECT_TRUE(planSettingsRow(std::nullopt, true, measures()).below);
    const DSSettingsRowPlan open = planSettingsRow(std::nullopt, false, measures());
    EXPECT_FALSE(open.below);
    EXPECT_EQ(open.size.width(), 180 + 16 + 60);
}

TEST_F(DSSettingsRowPlanTest, WideControlIsCappedBelowAndNoControlTakesTheWidth)
{
    // Only the answer to an offered width grows; the ideal stays 60. At 150 the label would get 74
    // beside it, so the control goes below, where it claims 500 and is cut to the 150 of the row.
    controlWidth = 500;
    const DSSettingsRowPlan capped = planSettingsRow(150.0, false, measures());
    EXPECT_TRUE(capped.below);
    EXPECT_EQ(capped.control.width(), 150);
    // With no control there is nothing to put below. The row still takes the whole 250 offered,
    // though its label needs only 180.
    const DSSettingsRowPlan lone = planSettingsRow(250.0, false, measures(false));
    EXPECT_FALSE(lone.below);
    EXPECT_EQ(lone.size, QSizeF(250, 16));
}

// ---- Controls -------------------------------------------------------------------

struct SegmentCase {
    const char *name;
    bool selected, hovering, enabled;
    // How the style marks a selection: by the accent or by its text ink.
    SelectionPaint look;
    DSSegmented::Paints expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const SegmentCase &row, std::ostream *out) { *out << row.name; }

class DSSegmentedPaintsTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(DSSegmentedPaintsTest, Table)
{
    const SegmentCase &c = GetParam();
    EXPECT_EQ(DSSegmented::paints(c.selected, c.hovering, c.enabled, c.look), c.expected);
}

using SP = SelectionPaint;
// The rows show an order of precedence. Disabled comes first and ignores both hover and the look
// of the style; then selected, which hover does not change; then hover; then rest. With the ink
// look the outline is in text colour in every enabled state, and an unselected label is not toned
// down.
INSTANTIATE_TEST_SUITE_P(
    Cases, DSSegmentedPaintsTest,
    ::testing::Values(SegmentCase{"AccentSelected", true, false, true, SP::Accent, {P::AccentFill, P::AccentOn, P::Control}},
                      SegmentCase{"AccentSelectedHovered", true, true, true, SP::Accent,
                                  {P::AccentFill, P::AccentOn, P::Control}},
                      SegmentCase{"AccentHovered", false, true, true, SP::Accent, {P::Elevated, P::Text, P::Control}},
                      SegmentCase{"AccentRest", false, false, true, SP::Accent, {P::Clear, P::TextSecondary, P::Control}},
                      SegmentCase{"InkSelected", true, false, true, SP::Ink, {P::Text, P::Plate, P::Text}},
                      SegmentCase{"InkHovered", false, true, true, SP::Ink, {P::Elevated, P::Text, P::Text}},
                      SegmentCase{"InkRest", false, false, true, SP::Ink, {P::Clear, P::Text, P::Text}},
                      SegmentCase{"DisabledSelected", true, true, false, SP::Ink, {P::Border, P::TextMuted, P::Border}},
                      SegmentCase{"DisabledRest", false, true, false, SP::Accent, {P::Clear, P::TextMuted, P::Border}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DSSwitchPaintsTest, TableAndKnobPositions)
{
    using S = DSSwitch;
    // On, or disabled in either position, the shape makes no difference. It matters just for a
    // switch that is enabled and off, checked after the loop, where the box has stronger inks than
    // the capsule.
    for (SwitchShape shape : {SwitchShape::Capsule, SwitchShape::Box}) {
        EXPECT_EQ(S::paints(true, true, shape), (S::Paints{P::AccentMark, P::KnobOn, std::nullopt}));
        EXPECT_EQ(S::paints(true, false, shape), (S::Paints{P::Border, P::TextMuted, std::nullopt}));
        EXPECT_EQ(S::paints(false, false, shape), (S::Paints{P::Border, P::TextMuted, std::nullopt}));
    }
    EXPECT_EQ(S::paints(false, true, SwitchShape::Capsule), (S::Paints{P::Elevated, P::TextMuted, P::TextMuted}));
    EXPECT_EQ(S::paints(false, true, SwitchShape::Box), (S::Paints{P::Plate, P::Text, P::Text}));
    // The knob travels 12 points between its two centres, which lie evenly about 14.
    EXPECT_EQ(S::knobCentreX(true), 20);
    EXPECT_EQ(S::knobCentreX(false), 8);
    bool value = false;
    S::flip(value);
    EXPECT_TRUE(value);
}

TEST(DSMenuChipPaintsTest, HoverChangesOnlyTheFill)
{
    using M = DSMenuChip;
    // The arguments are hover and enabled. A disabled chip ignores hover, so the last two checks
    // expect the same paints.
    EXPECT_EQ(M::paints(false, true), (M::Paints{P::Elevated, P::Text, P::TextSecondary}));
    EXPECT_EQ(M::paints(true, true), (M::Paints{P::Border, P::Text, P::TextSecondary}));
    EXPECT_EQ(M::paints(true, false), (M::Paints{P::Elevated, P::TextMuted, P::TextMuted}));
    EXPECT_EQ(M::paints(false, false), (M::Paints{P::Elevated, P::TextMuted, P::TextMuted}));
}

TEST(DSTextFieldPaintsTest, FirstMatchingLineWins)
{
    using T = DSTextField;
    // The arguments are focused, in error and enabled. The outline shows which wins: disabled over
    // error, error over focus, focus over rest. Fill is the same throughout, and the text inks
    // change only when disabled.
    EXPECT_EQ(T::paints(false, false, true), (T::Paints{P::Elevated, P::Text, P::TextSecondary, P::Control}));
    EXPECT_EQ(T::paints(true, false, true), (T::Paints{P::Elevated, P::Text, P::TextSecondary, P::Focus}));
    EXPECT_EQ(T::paints(true, true, true), (T::Paints{P::Elevated, P::Text, P::TextSecondary, P::Danger}));
    EXPECT_EQ(T::paints(false, true, true), (T::Paints{P::Elevated, P::Text, P::TextSecondary, P::Danger}));
    EXPECT_EQ(T::paints(true, true, false), (T::Paints{P::Elevated, P::TextMuted, P::TextMuted, P::Border}));
    EXPECT_EQ(T::outlineWidth(true), 2);
    EXPECT_EQ(T::outlineWidth(false), 1);
}

TEST(DSSliderTest, StatesAndPaints)
{
    using S = DSSlider;
    // The arguments are muted and enabled. Disabled wins over muted, and the difference matters: a
    // muted slider only looks quieter and can still be moved, an inactive one cannot.
    EXPECT_EQ(S::state(false, true), DSSliderState::Normal);
    EXPECT_EQ(S::state(true, true), DSSliderState::Muted);
    EXPECT_EQ(S::state(true, false), DSSliderState::Inactive);
    EXPECT_EQ(S::fillPaint(DSSliderState::Normal), P::AccentMark);
    EXPECT_EQ(S::fillPaint(DSSliderState::Muted), P::TextMuted);
    EXPECT_EQ(S::knobPaint(DSSliderState::Muted), P::Text);
    EXPECT_EQ(S::knobPaint(DSSliderState::Inactive), P::TextMuted);
    EXPECT_FALSE(S::acceptsInput(DSSliderState::Inactive));
    EXPECT_TRUE(S::acceptsInput(DSSliderState::Muted));
}

TEST(DSSliderTest, GeometryAndStepping)
{
    using S = DSSlider;
    const S::Range unit{0, 1};
    EXPECT_EQ(S::fraction(0.5, unit), 0.5);
    EXPECT_EQ(S::fraction(-1, unit), 0);
    EXPECT_EQ(S::fraction(3, unit), 1);
    EXPECT_EQ(S::fraction(notANumber, unit), 0);
    // A range whose ends are equal has no length to divide by; the fraction is set to 0.
    EXPECT_EQ(S::fraction(5, {2, 2}), 0);
    // Usable track 7 … 107 on a 114-point control: three tenths along snaps to 0.25 with a step of 0.25.
    EXPECT_DOUBLE_EQ(S::valueAt(37, 114, unit, 0.25), 0.25);
    EXPECT_DOUBLE_EQ(S::valueAt(-50, 114, unit, std::nullopt), 0);
    EXPECT_DOUBLE_EQ(S::valueAt(500, 114, unit, std::nullopt), 1);
    // The track loses 7 points at each end, so a control 14 wide has none left, and the lowest
    // value is returned without a division by zero.
    EXPECT_DOUBLE_EQ(S::valueAt(60, 14, unit, std::nullopt), 0);
    // The range holds one value, so any position gives 3.
    EXPECT_DOUBLE_EQ(S::valueAt(60, 114, {3, 3}, std::nullopt), 3);
    EXPECT_DOUBLE_EQ(S::adjusted(0.25, 1, unit, 0.25), 0.5);
    // Without a step one key press moves by a twentieth of the range, here 10 of 200. From 195
    // that would reach 205, so the next check expects it to stop at 200.
    EXPECT_DOUBLE_EQ(S::adjusted(100, 1, {0, 200}, std::nullopt), 110);
    EXPECT_DOUBLE_EQ(S::adjusted(195, 1, {0, 200}, std::nullopt), 200);
    EXPECT_DOUBLE_EQ(S::adjusted(200, 1, {0, 200}, std::nullopt), 200);
    // A step of zero counts as no step; used as it is, it would leave the slider stuck. A negative
    // one, on the next line, is treated alike and does not turn the direction round.
    EXPECT_DOUBLE_EQ(S::adjusted(100, 1, {0, 200}, 0.0), 110);
    EXPECT_DOUBLE_EQ(S::adjusted(100, -1, {0, 200}, -4.0), 90);
    // The comparison is exact on purpose. Plain addition of 0.2 and 0.1 gives 0.30000000000000004,
    // so the result has to land on the very number that 0.3 is written as.
    EXPECT_EQ(S::adjusted(0.2, 1, unit, 0.1), 0.3);
    EXPECT_EQ(S::spokenValue(0.456), QStringLiteral("46 percent"));
    EXPECT_EQ(S::spokenValue(0), QStringLiteral("0 percent"));
    EXPECT_EQ(S::spokenValue(1), QStringLiteral("100 percent"));
    EXPECT_EQ(S::direction(Qt::Key_Left), -1);
    EXPECT_EQ(S::direction(Qt::Key_Right), 1);
    // Zero means that the key is not one of the slider's own and moves nothing.
    EXPECT_EQ(S::direction(Qt::Key_Up), 0);
}

// ---- Preview tiles ----------------------------------------------------------------

#include "FerrickDesign/StyleTile.h"
#include "FerrickDesign/ThemeTile.h"

// The colours are written out here instead of being read from the palette, so a change to the
// theme table shows up as a failure. Button and switch track share one accent.
TEST(ThemeTileTest, SealLightPaints)
{
    const ThemeTile::Paints p = ThemeTile::paints(ThemeTable::palette(ThemeKey::Seal, ThemeVariant::Light));
    EXPECT_EQ(p.field, 0xE5DAC6u);
    EXPECT_EQ(p.plate, 0xEFE6D6u);
    EXPECT_EQ(p.line, 0x1C1A17u);
    EXPECT_EQ(p.button, 0xC8341Fu);
    EXPECT_EQ(p.switchTrack, 0xC8341Fu);
}

TEST(StyleTileTest, PaintsFollowTheStyle)
{
    // Sarang brings its own plate, so the preview must look the same under every theme and
    // variant.
    for (ThemeKey theme : ferrick::core::allCases<ThemeKey>())
        for (ThemeVariant variant : ferrick::core::allCases<ThemeVariant>())
            EXPECT_EQ(StyleTile::paints(StyleKey::Sarang, theme, variant).plate, 0x050607u);
    // Each row gives the style, the corner of the tile's face, whether its button has a lip and
    // whether the button is inverse. No style in the table has both of the last two.
    const std::tuple<StyleKey, double, bool, bool> table[] = {
        {StyleKey::Ondrel, 4, false, false},  {StyleKey::Manual, 0, false, true}, {StyleKey::Painted, 1, true, false},
        {StyleKey::Sarang, 2.5, false, true}, {StyleKey::Hardware, 2, true, false},
    };
    for (const auto &[style, radius, lip, inverse] : table) {
        SCOPED_TRACE(ferrick::core::rawValue(style).toStdString());
        EXPECT_DOUBLE_EQ(StyleTile::faceRadius(style), radius);
        const StyleTile::Paints p = StyleTile::paints(style, ThemeKey::Seal, ThemeVariant::Light);
        // The expected colours come from the palette after the style has been applied to the
        // theme, since a style may replace theme colours, as the plate above shows.
        const ThemePalette e = StylePalette::effective(ThemeKey::Seal, ThemeVariant::Light, style);
        EXPECT_EQ(p.hasLip, lip);
        // An inverse button is a block of text colour lettered in the plate colour; the others use
        // the accent fill and the ink made for it.
        EXPECT_EQ(p.button, inverse ? e.text : e.fill);
        EXPECT_EQ(p.buttonLabel, inverse ? e.plate : e.on);
    }
}
