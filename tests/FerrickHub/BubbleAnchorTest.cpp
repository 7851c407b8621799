/*
 * Tests where the floating bubble sits and how it is moved: the arithmetic from an anchor (an edge
 * and a fraction along it) to frames and back, the drag controller that turns mouse events into
 * clicks or drops, and the stored anchor. Frames have y growing upwards, so fraction 0 is the
 * bottom. A drop yields a new anchor, which the settings store and pass on to the surfaces wired
 * to them. The controller is tested through recording hooks, the settings on an in-memory store.
 */
#include "FerrickHub/BubbleAnchorSettings.h"
#include "FerrickHub/BubbleDragController.h"
#include "FerrickHub/BubbleGeometry.h"
#include "FerrickHub/BubbleLayout.h"
#include "FerrickHub/BubbleTooltip.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ferrick;
using namespace ferrick::hub;
using core::Rect;

namespace {

// The frame most geometry tests share; its middle, x 756, divides left drops from right ones.
const Rect visible{{0, 0}, {1512, 944}};

// MARK: Anchor and geometry

TEST(BubbleAnchorTest, FractionIsClampedAndNotANumberFallsBack)
{
    EXPECT_EQ(BubbleAnchor(BubbleEdge::Left, 1.7).fraction(), 1);
    EXPECT_EQ(BubbleAnchor(BubbleEdge::Left, -0.2).fraction(), 0);
    EXPECT_EQ(BubbleAnchor(BubbleEdge::Left, std::nan("")).fraction(), 0.6);
    // Infinity is clamped like a large number; only the value that is not a number takes the 0.6
    // fallback.
    EXPECT_EQ(BubbleAnchor(BubbleEdge::Left, std::numeric_limits<double>::infinity()).fraction(), 1);
    // An inverted range collapses to its middle instead of answering a bound.
    EXPECT_EQ(BubbleClamp::clamp(5, 10, 0, 0), 5);
    // The 5 above is already the middle, so this value is the one that shows the input is ignored.
    EXPECT_EQ(BubbleClamp::clamp(-3, 10, 0, 0), 5);
}

TEST(BubbleGeometryTest, RightEdgeFramesRunFromBottomToTopInsideTheFrame)
{
    const Rect low = BubbleGeometry::compute(visible, {BubbleEdge::Right, 0}, {40, 40}, 16);
    const Rect high = BubbleGeometry::compute(visible, {BubbleEdge::Right, 1}, {40, 40}, 16);
    // The orb's x is 1512 - 16 - 40 = 1456, one margin in from the right.
    EXPECT_EQ(low, (Rect{{1512 - 56, 16}, {40, 40}}));
    EXPECT_EQ(high.maxY(), 944 - 16);
    EXPECT_EQ(high.maxX(), 1512 - 16);
    // A frame lower than the orb: no travel, the lowest position, still inside.
    const Rect flat{{0, 100}, {300, 30}};
    const Rect squeezed = BubbleGeometry::compute(flat, {BubbleEdge::Left, 0.5}, {40, 40}, 16);
    // The height is cut from 40 to the frame's 30, which together with the two bounds below leaves
    // y 100 as the only position.
    EXPECT_EQ(squeezed.height(), 30);
    EXPECT_GE(squeezed.minY(), flat.minY());
    EXPECT_LE(squeezed.maxY(), flat.maxY());
}

TEST(BubbleGeometryTest, GlancePillWidthIsBoundedAndGrowsAwayFromTheEdge)
{
    const BubbleAnchor right{BubbleEdge::Right, 0.6};
    const Rect orb = BubbleGeometry::compute(visible, right, {40, 40}, 16);
    // The bounds are 96 and 260. Between them the pill is 60 wider than the width passed in, as
    // 100 giving 160 shows below.
    EXPECT_EQ(BubbleGeometry::computeGlance(visible, right, 0, 16).width(), 96);
    EXPECT_EQ(BubbleGeometry::computeGlance(visible, right, 250, 16).width(), 260);
    const Rect pill = BubbleGeometry::computeGlance(visible, right, 100, 16);
    EXPECT_EQ(pill.width(), 160);
    // The pill shares the orb's right side, so extra width goes to the left and cannot push it off
    // the screen edge.
    EXPECT_EQ(pill.maxX(), orb.maxX());
    EXPECT_EQ(pill.minY(), orb.minY());
    const Rect leftPill = BubbleGeometry::computeGlance(visible, {BubbleEdge::Left, 0.6}, 100, 16);
    EXPECT_EQ(leftPill.minX(), 16);
}

TEST(BubbleGeometryTest, PanelSitsAtTheOrbsOuterSideWithinTheMargins)
{
    BubbleLayout layout{{{0, 0}, {700, 400}}, BubbleAnchor::rightDefault()};
    // The height is 400 less 16 for the margins; the width of 680 still fits into 700.
    EXPECT_EQ(layout.panelFrame().size, (core::Size{680, 384}));
    EXPECT_EQ(layout.panelFrame().maxX(), layout.orbFrame().maxX());
    // Lower than twice the margin: a panel of height 0 at minY + margin.
    const Rect thin{{0, 0}, {700, 12}};
    // 12 less twice 8 is -4, which must become 0 and not a negative height.
    const Rect panel = BubbleGeometry::panelFrame(thin, {{0, 0}, {40, 12}}, BubbleAnchor::rightDefault(), {680, 480}, 8);
    EXPECT_EQ(panel.height(), 0);
    EXPECT_EQ(panel.minY(), 8);
}

TEST(BubbleGeometryTest, DropAnchorTakesTheNearerSideAndItsOwnFraction)
{
    const BubbleAnchor anchor{BubbleEdge::Left, 0.25};
    const Rect orb = BubbleGeometry::compute(visible, anchor, {40, 40}, 16);
    // dropAnchor must undo compute, or the orb would jump after each drop. In this frame the orb's
    // y runs from 16 to 888, so the tolerance of 0.002 is less than 2 points.
    const BubbleAnchor back = BubbleGeometry::dropAnchor(orb, visible);
    EXPECT_EQ(back.edge(), BubbleEdge::Left);
    EXPECT_NEAR(back.fraction(), 0.25, 0.002);
    // On the centre line: the right edge; a frame with no travel: the middle.
    EXPECT_EQ(BubbleGeometry::dropAnchor({{visible.midX() - 20, 400}, {40, 40}}, visible).edge(), BubbleEdge::Right);
    // Only 10 points are left beside the orb, less than the margins take, so there is no distance
    // to divide by.
    EXPECT_EQ(BubbleGeometry::dropAnchor({{0, 0}, {40, 40}}, {{0, 0}, {100, 50}}).fraction(), 0.5);
}

TEST(BubbleTooltipTest, GoesBelowWhenLessThanItsHeightAndMarginsAreLeftAbove)
{
    const core::Size size{90, 22};
    // 38 points are left above, exactly the tooltip's 22 and a margin of 8 on both sides. With the
    // 37 used further down it has to go below.
    const Rect above{{700, 944 - 38 - 40}, {40, 40}};
    EXPECT_EQ(BubbleTooltip::frame(above, visible, size).minY(), above.maxY() + 8);
    const Rect below{{700, 944 - 37 - 40}, {40, 40}};
    EXPECT_EQ(BubbleTooltip::frame(below, visible, size).maxY(), below.minY() - 8);
    // The button reaches x 1530, beyond the frame, yet the tooltip must end at 1504.
    const Rect atSide{{1490, 300}, {40, 40}};
    EXPECT_EQ(BubbleTooltip::frame(atSide, visible, size).maxX(), 1512 - 8);
}

// MARK: Drag controller

class BubbleDragControllerTest : public ::testing::Test
{
protected:
    BubbleDragControllerTest()
    {
        BubbleDragController::Hooks hooks;
        // This frame stays the same during a drag, so expected positions are 1456 plus the
        // pointer's distance from the press.
        hooks.buttonFrame = [] { return Rect{{1456, 500}, {40, 40}}; };
        hooks.visibleFrame = [] { return visible; };
        // Only x is recorded, cut to a whole number; a vertical move shows up as an unchanged
        // "move 1456".
        hooks.moveButton = [this](const Rect &r) { calls.push_back("move " + std::to_string(int(r.minX()))); };
        hooks.dropped = [this](const BubbleAnchor &a) {
            calls.push_back(a.edge() == BubbleEdge::Left ? "dropped left" : "dropped right");
        };
        hooks.pressed = [this] { calls.push_back("pressed"); };
        hooks.clicked = [this] { calls.push_back("clicked"); };
        hooks.dragBegan = [this] { calls.push_back("dragBegan"); };
        hooks.dragEnded = [this] { calls.push_back("dragEnded"); };
        controller = std::make_unique<BubbleDragController>(std::move(hooks));
    }
    void send(platform::PanelMouseEventKind kind, double x, double y) { controller->handle(kind, {x, y}); }

    std::vector<std::string> calls;
    // Declared after calls so that it is destroyed first, since its hooks write into that list.
    std::unique_ptr<BubbleDragController> controller;
};

using Kind = platform::PanelMouseEventKind;

TEST_F(BubbleDragControllerTest, AMoveBelowTheThresholdIsAClick)
{
    send(Kind::LeftDown, 1476, 520);
    send(Kind::LeftDragged, 1479, 520);
    send(Kind::LeftUp, 1479, 520);
    // 3 points are still a click, and the drag event in between leaves no trace.
    EXPECT_EQ(calls, (std::vector<std::string>{"pressed", "clicked"}));
}

TEST_F(BubbleDragControllerTest, AReleaseFarAwayWithoutDragEventsIsADrop)
{
    send(Kind::LeftDown, 1476, 520);
    send(Kind::LeftUp, 1476, 524);
    // 4 points are enough for a drag. The release has to begin it, move the button and drop it by
    // itself, because no drag event came first.
    EXPECT_EQ(calls, (std::vector<std::string>{"pressed", "dragBegan", "move 1456", "dropped right", "dragEnded"}));
}

TEST_F(BubbleDragControllerTest, ADragToTheLeftHalfDropsOnTheLeftEdgeAndBeginsOnce)
{
    send(Kind::LeftDown, 1476, 520);
    send(Kind::LeftDragged, 1000, 520);
    send(Kind::LeftDragged, 200, 520);
    send(Kind::LeftUp, 200, 520);
    // Pointer x 1000 is 476 left of the press, so the button goes to 1456 - 476 = 980. The release
    // moves it once more before dropping, hence the second "move 180".
    EXPECT_EQ(calls, (std::vector<std::string>{"pressed", "dragBegan", "move 980", "move 180", "move 180",
                                               "dropped left", "dragEnded"}));
    calls.clear();
    send(Kind::LeftDragged, 300, 520); // no press in progress
    send(Kind::LeftUp, 300, 520);
    // Not even "pressed" may be reported for such a point.
    send(Kind::LeftDown, std::nan(""), 0); // a point that is not a number
    EXPECT_TRUE(calls.empty());
}

// MARK: Stored anchor

struct StoredAnchorCase {
    const char *name;
    // An invalid QVariant, written {} in the rows, means the key is not stored at all.
    QVariant edge;
    QVariant fraction;
    BubbleEdge expectedEdge;
    double expectedFraction;
};
// GoogleTest finds this by argument lookup, so it must stay in the namespace of the type; failures
// then print the row's name instead of raw bytes.
void PrintTo(const StoredAnchorCase &c, std::ostream *out) { *out << c.name; }

class StoredAnchorTest : public ::testing::TestWithParam<StoredAnchorCase>
{
};

TEST_P(StoredAnchorTest, LoadsWithFallbacksAndWritesNothing)
{
    const StoredAnchorCase &c = GetParam();
    platform::MemoryDefaultsStore defaults;
    if (c.edge.isValid())
        defaults.setValue(BubbleAnchorSettings::edgeKey, c.edge);
    if (c.fraction.isValid())
        defaults.setValue(BubbleAnchorSettings::fractionKey, c.fraction);
    // Taken before the settings are built, so a fallback written while loading would show up as a
    // new key.
    const QStringList before = defaults.keys();
    BubbleAnchorSettings settings(defaults);
    EXPECT_EQ(settings.anchor().edge(), c.expectedEdge);
    EXPECT_DOUBLE_EQ(settings.anchor().fraction(), c.expectedFraction);
    EXPECT_EQ(defaults.keys(), before);
}

// Edge and fraction fall back separately: "Left" with a capital is not recognised and gives the
// right edge, but its 0.25 is kept. A fraction out of range is clamped, while one stored as text
// is not parsed and becomes 0.6.
INSTANTIATE_TEST_SUITE_P(
    Rows, StoredAnchorTest,
    ::testing::Values(StoredAnchorCase{"Nothing", {}, {}, BubbleEdge::Right, 0.6},
                      StoredAnchorCase{"Left", QStringLiteral("left"), 0.25, BubbleEdge::Left, 0.25},
                      StoredAnchorCase{"OtherCase", QStringLiteral("Left"), 0.25, BubbleEdge::Right, 0.25},
                      StoredAnchorCase{"Empty", QStringLiteral(""), 1.7, BubbleEdge::Right, 1},
                      StoredAnchorCase{"Negative", QStringLiteral("left"), -0.2, BubbleEdge::Left, 0},
                      StoredAnchorCase{"FractionAsText", QStringLiteral("left"), QStringLiteral("0.3"),
                                       BubbleEdge::Left, 0.6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BubbleAnchorSettingsTest, StoresChangesOnlyAndKeepsEverySurfaceInStep)
{
    platform::MemoryDefaultsStore defaults;
    auto settings = std::make_shared<BubbleAnchorSettings>(defaults);
    // A minimal surface that only remembers its anchor; wiring it fills in the inherited
    // onAnchorDrop.
    struct Host : BubbleAnchorHosting {
        BubbleAnchor held;
        BubbleAnchor anchor() const override { return held; }
        void setAnchor(const BubbleAnchor &a) override { held = a; }
    } one, two;
    BubbleAnchorWiring::wire(one, settings);
    BubbleAnchorWiring::wire(two, settings);
    // The surfaces are supplied by a function returning plain pointers, so they must still exist
    // whenever the settings change.
    BubbleAnchorWiring::keepInSync(settings, [&] { return std::vector<BubbleAnchorHosting *>{&one, &two}; });

    one.onAnchorDrop(BubbleAnchor{BubbleEdge::Top, 0.3});
    // The top edge is stored as "right", while the surfaces keep Top for as long as they live.
    EXPECT_EQ(defaults.stringValue(BubbleAnchorSettings::edgeKey), QStringLiteral("right"));
    EXPECT_EQ(defaults.doubleValue(BubbleAnchorSettings::fractionKey), 0.3);
    // No drop happened on the second surface; it got the anchor through the settings.
    EXPECT_EQ(two.held, (BubbleAnchor{BubbleEdge::Top, 0.3}));

    // Removing the key makes a write visible: had the equal anchor been stored again, the key
    // would be back.
    defaults.removeValue(BubbleAnchorSettings::edgeKey);
    settings->setAnchor(BubbleAnchor{BubbleEdge::Top, 0.3}); // the same: nothing written
    EXPECT_FALSE(defaults.stringValue(BubbleAnchorSettings::edgeKey));

    // Once the settings are gone, a drop does nothing.
    const auto drop = one.onAnchorDrop;
    // This is the test's own reference. The wiring must not hold another, or the copied drop
    // handler would still reach the settings.
    settings.reset();
    drop(BubbleAnchor{BubbleEdge::Left, 0.1});
    EXPECT_EQ(one.held, (BubbleAnchor{BubbleEdge::Top, 0.3}));
}

} // namespace
