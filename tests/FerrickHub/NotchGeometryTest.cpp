/*
 * Checks the notch geometry, the notch outline, the hover look and the search for the mounted
 * screen, with fixed numbers and no display. Tables of rows cover the measured notch frame and the
 * expanded frame; single tests cover what is derived from them. Screen rectangles are origin then
 * size, with y growing upwards, so a frame that touches the top of a 982 high screen ends at y =
 * 982.
 */
#include "FerrickHub/MountedScreenLocator.h"
#include "FerrickHub/NotchGeometry.h"
#include "FerrickHub/NotchShape.h"
#include "Platform/ScreenService.h"

#include <gtest/gtest.h>

namespace ferrick::hub {

namespace {
using core::Rect;

// One row for compute: the screen, the top inset and the free areas left and right of the notch go
// in, and the frame and the physical flag are expected. An area of nullopt means that none was
// reported.
struct ComputeCase {
    const char *name;
    Rect screen;
    double inset;
    std::optional<Rect> left;
    std::optional<Rect> right;
    Rect frame;
    bool physical;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ComputeCase &row, std::ostream *out) { *out << row.name; }

class NotchGeometryComputeTest : public ::testing::TestWithParam<ComputeCase>
{
};

TEST_P(NotchGeometryComputeTest, MeasuresTheNotchArea)
{
    const ComputeCase &c = GetParam();
    const NotchGeometry g = NotchGeometry::compute(c.screen, c.inset, c.left, c.right);
    EXPECT_EQ(g.frame, c.frame);
    EXPECT_EQ(g.isPhysicalNotch, c.physical);
    EXPECT_EQ(g.screenFrame, c.screen);
}

const Rect laptop{{0, 0}, {1512, 982}};

// With an inset, the gap between the areas is widened by 2 on both sides: 654 to 858 becomes 652
// to 860, 208 wide. Overlapping areas count as a gap of 0, which leaves width 4 centred on the
// screen at 756. Without areas the width is 204, at (1512 - 204) / 2 = 654. With no inset the
// areas are ignored and a 200 by 32 frame is centred, as on the second screen at 1512 + 860 =
// 2372.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotchGeometryComputeTest,
    ::testing::Values(
        ComputeCase{"GapBetweenAreas", laptop, 32, Rect{{0, 950}, {654, 32}}, Rect{{858, 950}, {654, 32}},
                    {{652, 950}, {208, 32}}, true},
        ComputeCase{"InsetWithoutAreas", laptop, 32, std::nullopt, std::nullopt, {{654, 950}, {204, 32}}, true},
        ComputeCase{"NoInset", {{0, 0}, {1920, 1080}}, 0, std::nullopt, std::nullopt, {{860, 1048}, {200, 32}}, false},
        ComputeCase{"SecondScreen", {{1512, 0}, {1920, 1080}}, 0, std::nullopt, std::nullopt,
                    {{2372, 1048}, {200, 32}}, false},
        ComputeCase{"OverlappingAreas", laptop, 32, Rect{{0, 950}, {800, 32}}, Rect{{700, 950}, {812, 32}},
                    {{754, 950}, {4, 32}}, true},
        ComputeCase{"AreasWithoutInset", laptop, 0, Rect{{0, 950}, {654, 32}}, Rect{{858, 950}, {654, 32}},
                    {{656, 950}, {200, 32}}, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct ExpandedCase {
    const char *name;
    double width;
    double height;
    core::Size expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ExpandedCase &row, std::ostream *out) { *out << row.name; }

class NotchGeometryExpandedTest : public ::testing::TestWithParam<ExpandedCase>
{
};

TEST_P(NotchGeometryExpandedTest, ExpandedFrameIsClampedCentredAndFlushWithTheTop)
{
    const ExpandedCase &c = GetParam();
    const NotchGeometry g = NotchGeometry::compute({{0, 0}, {c.width, c.height}}, 0, std::nullopt, std::nullopt);
    const Rect f = g.expandedFrame();
    EXPECT_DOUBLE_EQ(f.width(), c.expected.width);
    // The height is a fraction of the screen's, 0.44 × 1117 = 491.48 in the 1728 row, so it is
    // compared with a tolerance for binary rounding.
    EXPECT_NEAR(f.height(), c.expected.height, 1e-9);
    EXPECT_DOUBLE_EQ(f.midX(), c.width / 2);
    EXPECT_DOUBLE_EQ(f.maxY(), c.height);
}

// The rows fit half the screen width held between 560 and 820, and 0.44 of its height held between
// 440 and 520. Width 1024 gives 512, raised to 560; width 1728 gives 864, cut to 820; height 1440
// gives 633.6, cut to 520.
INSTANTIATE_TEST_SUITE_P(Cases, NotchGeometryExpandedTest,
                         ::testing::Values(ExpandedCase{"Screen1440", 1440, 900, {720, 440}},
                                           ExpandedCase{"Screen1512", 1512, 982, {756, 440}},
                                           ExpandedCase{"Screen1728", 1728, 1117, {820, 491.48}},
                                           ExpandedCase{"Screen2560", 2560, 1440, {820, 520}},
                                           ExpandedCase{"Screen1024", 1024, 768, {560, 440}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(NotchGeometryTest, GlanceFrameFallbackAndEquality)
{
    const NotchGeometry g = NotchGeometry::compute(laptop, 32, Rect{{0, 950}, {654, 32}}, Rect{{858, 950}, {654, 32}});
    // The glance is 360 wide around the centre 756, so it starts at 576, and 32 + 26 = 58 high, so
    // it starts at 982 - 58 = 924.
    EXPECT_EQ(g.compactGlanceFrame(), (Rect{{576, 924}, {360, 58}}));
    EXPECT_EQ(g.panelTopReserve(), 32);

    // The gap from 542 to 958 is 416, and 420 once widened. That exceeds 360, so the glance takes
    // the notch's width and does not end up narrower than the housing.
    const NotchGeometry wide =
        NotchGeometry::compute(laptop, 32, Rect{{0, 950}, {542, 32}}, Rect{{958, 950}, {554, 32}});
    EXPECT_EQ(wide.frame.width(), 420);
    EXPECT_EQ(wide.compactGlanceFrame().width(), 420);

    // These frames are the ones a 1440 by 900 screen without a housing gives.
    EXPECT_EQ(NotchGeometry::fallback().frame, (Rect{{620, 868}, {200, 32}}));
    EXPECT_EQ(NotchGeometry::fallback().expandedFrame(), (Rect{{360, 460}, {720, 440}}));

    // The two frames are equal here, so the flag alone has to make the values differ.
    NotchGeometry flagged = g;
    flagged.isPhysicalNotch = false;
    EXPECT_NE(flagged, g);
}

// A panel along the top edge (GNOME Shell's top bar) keeps its band out of the
// work area: the notch and its frames hang from the band's lower edge; work
// areas that only leave out other edges change nothing.
TEST(NotchGeometryTest, HangsFromAPanelThatKeepsTheTopEdge)
{
    platform::ScreenInfo screen;
    screen.frame = Rect{{0, 0}, {1920, 1080}};
    screen.safeAreaTop = 32;
    screen.workArea = Rect{{0, 0}, {1920, 1048}};
    const NotchGeometry hung = NotchGeometry::resolve(screen);
    // The band is 1080 - 1048 = 32 high, so the notch starts at 1048 - 32 = 1016 and not at 1048.
    // The glance below hangs from the same edge: 1048 - 58 = 990.
    EXPECT_EQ(hung.frame, (Rect{{858, 1016}, {204, 32}}));
    EXPECT_TRUE(hung.isPhysicalNotch);
    EXPECT_EQ(hung.compactGlanceFrame(), (Rect{{780, 990}, {360, 58}}));
    const Rect expanded = hung.expandedFrame();
    EXPECT_EQ(expanded.maxY(), 1048);
    EXPECT_GE(expanded.minY(), 0);
    EXPECT_EQ(expanded.width(), 820);

    // No work area, one that leaves out 24 at the bottom and one that leaves out 120 at the right:
    // none lowers the top edge. The x of 858 also shows that centring uses the full width of 1920,
    // not the 1800 of the work area.
    for (const std::optional<Rect> &area : {std::optional<Rect>{}, std::optional<Rect>{Rect{{0, 24}, {1920, 1056}}},
                                            std::optional<Rect>{Rect{{0, 0}, {1800, 1080}}}}) {
        screen.workArea = area;
        EXPECT_EQ(NotchGeometry::resolve(screen).frame, (Rect{{858, 1048}, {204, 32}}));
    }
}

TEST(NotchShapeTest, FittedRadiiShrinkTogether)
{
    using R = NotchShape::Radii;
    EXPECT_EQ(NotchShape::fittedRadii({0, 0, 200, 32}, 6, 14), (R{6, 14}));
    // The radii add up to 20 but the height is 10, so both are halved and keep their ratio. The
    // next row gives the same result at width 200, which shows that the height decides.
    EXPECT_EQ(NotchShape::fittedRadii({0, 0, 30, 10}, 6, 14), (R{3, 7}));
    EXPECT_EQ(NotchShape::fittedRadii({0, 0, 200, 10}, 6, 14), (R{3, 7}));
    // A negative radius counts as 0 and does not enlarge the other one.
    EXPECT_EQ(NotchShape::fittedRadii({0, 0, 200, 32}, -5, 14), (R{0, 14}));
    EXPECT_EQ(NotchShape::fittedRadii({0, 0, 200, 32}, 0, 0), (R{0, 0}));
}

TEST(NotchShapeTest, PathHasFullTopEdgeAndInsetBody)
{
    // The shoulder radius 6 puts the body's side at x = 6, and the hem radius 14 rounds the lower
    // corner. Here y grows downwards, so the top edge is y = 0, unlike in the screen rectangles
    // above.
    const QPainterPath path = NotchShape{6, 14}.path({0, 0, 200, 32});
    EXPECT_TRUE(path.contains(QPointF(100, 16)));
    EXPECT_TRUE(path.contains(QPointF(3, 0.25))) << "the shoulder flares out at the top";
    EXPECT_FALSE(path.contains(QPointF(2, 20))) << "the body is inset by the shoulder";
    EXPECT_FALSE(path.contains(QPointF(7, 31))) << "the hem rounds the bottom corner";
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 200, 32));
}

TEST(NotchHoverPresentationTest, LiftsOnlyWhileHovering)
{
    EXPECT_EQ(NotchHoverPresentation::make(true), (NotchHoverPresentation{1.04, 0.08}));
    EXPECT_EQ(NotchHoverPresentation::make(false), (NotchHoverPresentation{1.0, 0.0}));
}

struct SubstituteScreen {
    std::optional<quint32> number;
    int tag = 0;
};
// Lets the locator work on a plain struct in place of a real screen. It stays in the struct's
// namespace so that a template can find it by the argument's type.
std::optional<quint32> displayNumberOf(const SubstituteScreen &s)
{
    return s.number;
}

TEST(MountedScreenLocatorTest, FindsTheFirstScreenWithTheNumber)
{
    // The tag tells apart the two screens numbered 7, of which the first must win. The first entry
    // has no number, so looking for nullopt must be refused outright: comparing the two empty
    // optionals would match it.
    const QList<SubstituteScreen> screens = {{std::nullopt, 0}, {7, 1}, {7, 2}, {9, 3}};
    EXPECT_FALSE(MountedScreenLocator::screen(std::nullopt, screens));
    EXPECT_EQ(MountedScreenLocator::screen(7, screens)->tag, 1);
    EXPECT_EQ(MountedScreenLocator::screen(9, screens)->tag, 3);
    EXPECT_FALSE(MountedScreenLocator::screen(4, screens));
    EXPECT_FALSE(MountedScreenLocator::screen(7, QList<SubstituteScreen>{}));
}

} // namespace
} // namespace ferrick::hub
