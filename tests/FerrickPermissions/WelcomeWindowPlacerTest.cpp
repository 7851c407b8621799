// Where the welcome window sits: centred, aside in a corner away from the hub,
// or where the person put it, and how that place is kept.
#include "FerrickPermissions/WelcomeWindowPlacer.h"
#include "FerrickPermissions/WelcomeWindowPlaceStore.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <limits>

namespace ferrick::permissions {
namespace {

using core::Point;
using core::Rect;
using core::Size;

// MARK: The stored place

struct StoredPlaceRow {
    const char *name;
    // An invalid QVariant stands for a key that was never set.
    QVariant stored;
    std::optional<Point> place;
};

void PrintTo(const StoredPlaceRow &row, std::ostream *out)
{
    *out << row.name;
}

class WelcomeWindowPlaceStoreRead : public ::testing::TestWithParam<StoredPlaceRow>
{
};

TEST_P(WelcomeWindowPlaceStoreRead, OnlyTwoFiniteNumbersMakeAPlace)
{
    platform::MemoryDefaultsStore defaults;
    // Skips the write for the Absent row, so the key is really missing instead of holding an
    // invalid value.
    if (GetParam().stored.isValid())
        defaults.setValue(WelcomeWindowPlaceStore::key, GetParam().stored);
    EXPECT_EQ(WelcomeWindowPlaceStore(defaults).place(), GetParam().place);
}

// A place is an array of exactly two numbers; integers and negative coordinates are fine. QVariant
// would readily convert true or "120" to a number, so the reader has to look at the stored type
// and not merely at whether a conversion succeeds.
INSTANTIATE_TEST_SUITE_P(
    Values, WelcomeWindowPlaceStoreRead,
    ::testing::Values(StoredPlaceRow{"Doubles", QVariantList{120.0, 900.0}, Point{120, 900}},
                      StoredPlaceRow{"Integers", QVariantList{120, -40}, Point{120, -40}},
                      StoredPlaceRow{"Absent", QVariant(), std::nullopt},
                      StoredPlaceRow{"OneNumber", QVariantList{120.0}, std::nullopt},
                      StoredPlaceRow{"ThreeNumbers", QVariantList{120.0, 900.0, 1.0}, std::nullopt},
                      StoredPlaceRow{"ABoolean", QVariantList{true, 5.0}, std::nullopt},
                      StoredPlaceRow{"AString", QVariantList{QStringLiteral("120"), 900.0}, std::nullopt},
                      StoredPlaceRow{"NotAnArray", QVariant(QStringLiteral("120,900")), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeWindowPlaceStore, WritesTwoNumbersAndNoneRemovesTheKey)
{
    platform::MemoryDefaultsStore defaults;
    WelcomeWindowPlaceStore store(defaults);
    store.setPlace(Point{10.5, 20});
    EXPECT_EQ(defaults.arrayValue(WelcomeWindowPlaceStore::key), (QVariantList{10.5, 20.0}));
    // No place means no key, so a later read takes the same path as on fresh defaults.
    store.setPlace(std::nullopt);
    EXPECT_FALSE(defaults.contains(WelcomeWindowPlaceStore::key));
}

// MARK: Placing

/// A window on screens in memory that records what the placer did to it.
struct FakeWelcomeWindow {
    // Not the centred position, which would be (520, 587.5) for this size and screen, so centring
    // shows as a change. The y axis points up: the top edge is the larger y.
    Point topLeft{500, 700};
    Size size{400, 300};
    bool visible = false;
    bool reduceMotion = false;
    std::vector<Rect> frames{{{0, 0}, {1440, 875}}};
    // The screen the window is on; resetting it simulates having none. It is separate from frames,
    // which lists all screens, so a test that changes the layout may have to set both.
    std::optional<Rect> screen = Rect{{0, 0}, {1440, 875}};
    int centred = 0;
    QList<Point> topLeftMoves;
    QList<std::pair<Point, bool>> cornerMoves;

    // The operations capture this, so the fake must outlive the placer and stay at the same
    // address.
    WelcomeWindowPlacer::Window operations()
    {
        // The entries are matched to the fields of Window by position. Some have the same
        // signature, such as visible and reduceMotion, and swapping those would still compile.
        return {
            [this] { return topLeft; },
            [this] { return size; },
            [this] { return visible; },
            [this] {
                ++centred;
                // Needs a screen, so the placer must not centre without one. On the default screen
                // the middle is (720, 437.5), which puts the top-left at (720 - 200, 437.5 + 150)
                // = (520, 587.5).
                topLeft = {screen->midX() - size.width / 2, screen->midY() + size.height / 2};
            },
            [this](Point point) {
                topLeftMoves.append(point);
                topLeft = point;
            },
            [this](Point origin, bool animated) {
                cornerMoves.append({origin, animated});
                // Corner moves name the bottom-left origin, while the fake keeps the top-left, so
                // the height is added: origin y 70 with height 300 gives a top of 370.
                topLeft = {origin.x, origin.y + size.height};
            },
            [this] { return frames; },
            [this] { return screen; },
            [this] { return reduceMotion; },
        };
    }
    // Counts moves of all three sorts, so an unchanged total means the placer left the window
    // alone.
    int moves() const { return centred + int(topLeftMoves.size() + cornerMoves.size()); }
};

class WelcomeWindowPlacerTest : public ::testing::Test
{
protected:
    // Each call makes a new placer on the same window and defaults, which is how the tests imitate
    // a later start of the program.
    WelcomeWindowPlacer makePlacer() { return WelcomeWindowPlacer(window.operations(), WelcomeWindowPlaceStore(defaults)); }
    std::optional<Point> stored() { return WelcomeWindowPlaceStore(defaults).place(); }

    platform::MemoryDefaultsStore defaults;
    FakeWelcomeWindow window;
};

TEST_F(WelcomeWindowPlacerTest, AMoveOfMoreThanOnePointIsThePersonsAndIsKept)
{
    WelcomeWindowPlacer placer = makePlacer();
    // The window is still hidden, so this centres it at (520, 587.5) and gives the placer a
    // position to compare later ones with.
    placer.place(false, false, false);
    window.visible = true;
    const Point placed = window.topLeft;

    window.topLeft = {placed.x + 1, placed.y};
    placer.observe();
    EXPECT_EQ(placer.memory().personsPlace, std::nullopt) << "a nudge of exactly one point";

    // The distance is measured from where the placer put the window, not from the last
    // observation. 521.5 is 1.5 points from 520 and counts; measured from the nudge at 521 it
    // would be only 0.5 and would be missed.
    window.topLeft = {placed.x + 1.5, placed.y};
    placer.observe();
    EXPECT_EQ(placer.memory().personsPlace, window.topLeft);
    EXPECT_EQ(stored(), window.topLeft);

    // The person's window is no longer moved aside, and a new placer starts from the place.
    const int before = window.moves();
    // Asks for the window to stand aside, which the person's own place overrides.
    placer.place(true, false, true);
    EXPECT_EQ(window.moves(), before);
    EXPECT_FALSE(placer.standsAside());
    EXPECT_EQ(makePlacer().memory().personsPlace, window.topLeft);
}

TEST_F(WelcomeWindowPlacerTest, AHiddenWindowGoesBackToThePersonsPlace)
{
    // On the second screen, above the first.
    WelcomeWindowPlaceStore(defaults).setPlace(Point{120, 950});
    // The second frame spans y 875 to 1775. The window's top 40 points, 910 to 950, lie inside it,
    // so the place is usable although the window's lower part reaches into the first screen.
    window.frames = {{{0, 0}, {1440, 875}}, {{0, 875}, {1440, 900}}};
    WelcomeWindowPlacer placer = makePlacer();
    placer.place(true, true, false);
    EXPECT_EQ(window.topLeftMoves, QList<Point>{(Point{120, 950})});
    EXPECT_TRUE(window.cornerMoves.isEmpty());
    // The placer's own move becomes its reference, so putting the window back is not taken for a
    // new move by the person.
    EXPECT_EQ(placer.memory().hostReference, (Point{120, 950}));
}

struct RejectedPlaceRow {
    const char *name;
    Point place;
};

void PrintTo(const RejectedPlaceRow &row, std::ostream *out)
{
    *out << row.name;
}

class WelcomeWindowPlacerRejects : public ::testing::TestWithParam<RejectedPlaceRow>
{
};

TEST_P(WelcomeWindowPlacerRejects, APlaceNoScreenCanHoldAndCentresButKeepsIt)
{
    platform::MemoryDefaultsStore defaults;
    // Stored before the placer is constructed, because the placer picks up the remembered place at
    // construction.
    WelcomeWindowPlaceStore(defaults).setPlace(GetParam().place);
    FakeWelcomeWindow window;
    WelcomeWindowPlacer placer(window.operations(), WelcomeWindowPlaceStore(defaults));
    placer.place(false, false, false);
    EXPECT_EQ(window.centred, 1);
    EXPECT_TRUE(window.topLeftMoves.isEmpty());
    // The place is only passed over, not erased, so it can be used again once a screen can hold
    // it.
    EXPECT_EQ(WelcomeWindowPlaceStore(defaults).place(), GetParam().place) << "the place stays remembered";
}

// The first two rows each fail in one direction only: at (1410, 500) the band fits vertically but
// just 30 points of its width are inside, and at (200, 885) it fits horizontally but just 30 of
// its 40 points of height are. At x 3000 no frame is touched at all.
INSTANTIATE_TEST_SUITE_P(
    Bands, WelcomeWindowPlacerRejects,
    ::testing::Values(
        // 400 wide, starting 30 points before the right edge of the 1440-wide frame.
        RejectedPlaceRow{"OnlyThirtyPointsInsideHorizontally", Point{1410, 500}},
        // The 40-point band's top 10 points above the frame's top (875): 30 high inside.
        RejectedPlaceRow{"TopTenPointsAboveTheFrame", Point{200, 885}},
        RejectedPlaceRow{"OnAScreenThatIsGone", Point{3000, 500}}),
    [](const auto &info) { return std::string(info.param.name); });

struct AsideRow {
    const char *name;
    bool hubIsOnTheRight;
    double windowWidth;
    bool visible;
    bool animated;
    bool reduceMotion;
    // The bottom-left corner expected for the window, in the coordinates of the offset screen set
    // up in the test.
    Point origin;
    // True only when the caller asks for animation, the window is already visible and reduced
    // motion is off.
    bool movesAnimated;
};

void PrintTo(const AsideRow &row, std::ostream *out)
{
    *out << row.name;
}

class WelcomeWindowPlacerAside : public ::testing::TestWithParam<AsideRow>
{
};

TEST_P(WelcomeWindowPlacerAside, GoesToTheCornerAwayFromTheHub)
{
    const AsideRow &row = GetParam();
    platform::MemoryDefaultsStore defaults;
    FakeWelcomeWindow window;
    // The origin is not (0, 0), so a corner computed from the screen's size alone would come out
    // wrong.
    window.screen = Rect{{100, 50}, {1440, 875}};
    window.frames = {*window.screen};
    window.size.width = row.windowWidth;
    window.visible = row.visible;
    window.reduceMotion = row.reduceMotion;
    WelcomeWindowPlacer placer(window.operations(), WelcomeWindowPlaceStore(defaults));
    placer.place(true, row.hubIsOnTheRight, row.animated);
    // Guards the calls to first() below, which need a non-empty list.
    ASSERT_EQ(window.cornerMoves.size(), 1);
    EXPECT_EQ(window.cornerMoves.first().first, row.origin);
    EXPECT_EQ(window.cornerMoves.first().second, row.movesAnimated);
    EXPECT_TRUE(placer.standsAside());

    // The same placement again moves and stores nothing.
    placer.place(true, row.hubIsOnTheRight, row.animated);
    EXPECT_EQ(window.cornerMoves.size(), 1);
    EXPECT_FALSE(defaults.contains(WelcomeWindowPlaceStore::key));
}

// The margin is 20 points. On the left that gives x 100 + 20 = 120, on the right 1540 - 400 - 20 =
// 1120, and at the bottom y 50 + 20 = 70. A window 1500 wide would start at 1540 - 1500 - 20 = 20,
// off the screen, so x is clamped to the edge at 100, without the margin.
INSTANTIATE_TEST_SUITE_P(
    Corners, WelcomeWindowPlacerAside,
    ::testing::Values(AsideRow{"BubbleBottomLeft", true, 400, true, true, false, Point{120, 70}, true},
                      AsideRow{"NotchBottomRight", false, 400, true, true, false, Point{1120, 70}, true},
                      AsideRow{"TooWideClampsToTheLeftEdge", false, 1500, true, true, false, Point{100, 70}, true},
                      AsideRow{"ReduceMotionJumps", false, 400, true, true, true, Point{1120, 70}, false},
                      AsideRow{"NotYetVisibleJumps", false, 400, false, true, false, Point{1120, 70}, false},
                      AsideRow{"FirstShowJumps", false, 400, true, false, false, Point{1120, 70}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WelcomeWindowPlacerTest, AVisibleWindowIsCentredOnlyWhenItStoodAside)
{
    WelcomeWindowPlacer placer = makePlacer();
    window.visible = true;
    placer.place(false, false, false);
    EXPECT_EQ(window.centred, 0) << "a visible centred window is left alone";

    // Standing aside first is what makes the next call centre the window; the same call above,
    // with nothing to undo, left it where it was.
    placer.place(true, false, true);
    ASSERT_EQ(window.cornerMoves.size(), 1);
    placer.place(false, false, true);
    EXPECT_EQ(window.centred, 1) << "the try-it page is over";
    EXPECT_FALSE(placer.standsAside());
    EXPECT_EQ(placer.memory().personsPlace, std::nullopt) << "the placer's own moves are not the person's";
}

TEST_F(WelcomeWindowPlacerTest, WithoutAScreenNothingHappensAtAll)
{
    WelcomeWindowPlacer placer = makePlacer();
    // The one move that the count at the end allows for: a hidden window is centred.
    placer.place(false, false, false);
    window.visible = true;
    window.topLeft.x += 50; // moved by the person
    // The 50-point shift is far over the one-point limit and would normally be kept as the
    // person's place. Without a screen, place() gives up before it even compares positions.
    window.screen.reset();
    placer.place(true, false, true);
    EXPECT_EQ(window.moves(), 1);
    EXPECT_EQ(placer.memory().personsPlace, std::nullopt) << "not even observed";
}

} // namespace
} // namespace ferrick::permissions
