/*
 * Checks screen geometry: simulated notches, the flip between Qt's coordinates and the program's
 * own, and the room that docks and struts leave. Fixed numbers go in and whole rectangles are
 * compared; fakes stand in for the screen service and for the panel window, whose keyboard rules
 * come last. Two coordinate systems meet here: core::Rect has y growing upwards from the bottom of
 * the primary screen, while QRect and the struts have y growing downwards. Keep them apart when
 * adding rows.
 */
#include "Platform/ScreenService.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"

#include <gtest/gtest.h>

namespace ferrick::platform {
namespace {

TEST(SimulatedNotchConfigTest, ParsesEntriesAndSkipsMalformedOnes)
{
    QStringList rejected;
    // A height alone gets the width 200, and the space before HDMI-1 is dropped. Four entries are
    // rejected: bad has no equals sign, DP-2 no numbers, DP-3 a negative width, and =5 no screen
    // name.
    const auto entries = SimulatedNotchConfig::parse(
        QStringLiteral("*=32; HDMI-1=38x220;bad;DP-2=x;DP-3=12x-4;=5"), &rejected);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].first, QStringLiteral("*"));
    EXPECT_EQ(entries[0].second, (SimulatedNotch{32, 200}));
    EXPECT_EQ(entries[1].second, (SimulatedNotch{38, 220}));
    EXPECT_EQ(rejected.size(), 4);
}

TEST(SimulatedNotchConfigTest, ExactNameWinsOverWildcardAndZeroMeansNone)
{
    // The wildcard stands first, so taking the first match would give all three screens 32 by 200.
    // HDMI-1=0 must also win over it: its result is no notch, not the wildcard's.
    const auto entries = SimulatedNotchConfig::parse(QStringLiteral("*=32;HDMI-1=0;DP-1=40x300"));
    EXPECT_EQ(SimulatedNotchConfig::lookup(entries, QStringLiteral("eDP-1")), (SimulatedNotch{32, 200}));
    EXPECT_EQ(SimulatedNotchConfig::lookup(entries, QStringLiteral("HDMI-1")), std::nullopt);
    EXPECT_EQ(SimulatedNotchConfig::lookup(entries, QStringLiteral("DP-1")), (SimulatedNotch{40, 300}));
    EXPECT_EQ(SimulatedNotchConfig::lookup({}, QStringLiteral("DP-1")), std::nullopt) << "none by default";
}

TEST(SimulatedNotchConfigTest, ApplyLeavesTheHousingFreeBetweenTheSideAreas)
{
    ScreenInfo screen;
    screen.frame = {{1512, 0}, {1920, 1080}};
    SimulatedNotchConfig::apply(screen, {32, 200});
    EXPECT_EQ(screen.safeAreaTop, 32);
    // With y up the strip starts at 1080 - 32 = 1048. Each side area is (1920 - 200) / 2 = 860
    // wide, and the right one starts at 1512 + 860 + 200 = 2572, so the screen's own x offset is
    // kept.
    EXPECT_EQ(screen.auxiliaryTopLeftArea, (core::Rect{{1512, 1048}, {860, 32}}));
    EXPECT_EQ(screen.auxiliaryTopRightArea, (core::Rect{{2572, 1048}, {860, 32}}));
}

TEST(ScreenCoordinatesTest, FlipsAroundThePrimaryScreen)
{
    const core::Rect primary{{0, 0}, {1512, 982}};
    // The flip turns a top edge into a bottom edge, so the height counts too: 982 - (0 + 58) =
    // 924. The second screen below gives 982 - (-100 + 1200) = -118, lower than the primary's
    // bottom.
    EXPECT_EQ(ScreenCoordinates::fromQt(576, 0, 360, 58, primary), (core::Rect{{576, 924}, {360, 58}}));
    EXPECT_EQ(ScreenCoordinates::toQt({{576, 924}, {360, 58}}, primary), (core::Rect{{576, 0}, {360, 58}}));
    // A second screen to the right and taller, its top 100 above the primary's.
    EXPECT_EQ(ScreenCoordinates::fromQt(1512, -100, 1920, 1200, primary), (core::Rect{{1512, -118}, {1920, 1200}}));
    // A point has no height to subtract, so Qt's y 0 becomes 982, the primary's top edge.
    EXPECT_EQ(ScreenCoordinates::pointFromQt(10, 0, primary), (core::Point{10, 982}));
}

TEST(ScreenCoordinatesTest, TheDisplaysInTheWindowManagersCoordinates)
{
    // The primary at the origin, a taller screen to its right whose top is 100 above the primary's.
    FakeScreenService screens;
    // The second screen's top is -118 + 1200 = 1082, which is 100 above 982 and so -100 in Qt's
    // coordinates. The frames come back in the order of the screens.
    screens.setScreens({FakeScreenService::makeScreen(1, {{0, 0}, {1512, 982}}),
                        FakeScreenService::makeScreen(2, {{1512, -118}, {1920, 1200}})});
    EXPECT_EQ(screens.qtFrames(), (std::vector<QRect>{QRect(0, 0, 1512, 982), QRect(1512, -100, 1920, 1200)}));
    EXPECT_TRUE(FakeScreenService().qtFrames().empty());
}

/// Room for windows on a 1280×800 screen (y up) with the docks of a row.
struct WindowRoomCase {
    const char *name;
    core::Rect workArea;
    std::vector<DockWindow> docks;
    core::Rect room;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Failures then show the row's name instead of its raw bytes.
void PrintTo(const WindowRoomCase &c, std::ostream *out)
{
    *out << c.name;
}

class WindowRoomTest : public ::testing::TestWithParam<WindowRoomCase>
{
};

const core::Rect screen{{0, 0}, {1280, 800}};

TEST_P(WindowRoomTest, DocksOnAnEdgeTakeTheirBand)
{
    const WindowRoomCase &c = GetParam();
    EXPECT_EQ(WindowRoom::usable(screen, c.workArea, c.docks), c.room);
}

// A dock at y 1 and 60 high takes everything up to its inner side and leaves 800 - 61 = 739, while
// at y 3 it counts as touching no edge. The corner dock could take 400 from the left or 60 from
// the bottom, and the smaller loss is chosen. Docks cut the work area, not the whole screen, so
// beside a top panel 770 - 60 = 710 is left.
INSTANTIATE_TEST_SUITE_P(
    Docks, WindowRoomTest,
    ::testing::Values(
        WindowRoomCase{"None", screen, {}, screen},
        WindowRoomCase{"Bottom", screen, {{{{540, 0}, {200, 60}}}}, {{0, 60}, {1280, 740}}},
        WindowRoomCase{"Top", screen, {{{{400, 768}, {480, 32}}}}, {{0, 0}, {1280, 768}}},
        WindowRoomCase{"Left", screen, {{{{0, 200}, {56, 400}}}}, {{56, 0}, {1224, 800}}},
        WindowRoomCase{"Right", screen, {{{{1224, 200}, {56, 400}}}}, {{0, 0}, {1224, 800}}},
        WindowRoomCase{"Hidden", screen, {{{{540, 0}, {200, 60}}, false}}, screen},
        WindowRoomCase{"OnNoEdge", screen, {{{{500, 300}, {200, 60}}}}, screen},
        WindowRoomCase{"WithinTheEdgeTolerance", screen, {{{{540, 1}, {200, 60}}}}, {{0, 61}, {1280, 739}}},
        WindowRoomCase{"BeyondTheEdgeTolerance", screen, {{{{540, 3}, {200, 60}}}}, screen},
        // In the bottom-left corner a wide dock lies along the bottom.
        WindowRoomCase{"CornerTakesTheShallowerBand", screen, {{{{0, 0}, {400, 60}}}}, {{0, 60}, {1280, 740}}},
        // Half off the screen (sliding away): only the part on it counts.
        WindowRoomCase{"PartlyOffTheScreen", screen, {{{{540, -40}, {200, 60}}}}, {{0, 20}, {1280, 780}}},
        WindowRoomCase{"OnAnotherScreen", screen, {{{{1820, 0}, {200, 60}}}}, screen},
        // A dock with a strut is already out of the work area.
        WindowRoomCase{"AlreadyReserved", {{0, 60}, {1280, 740}}, {{{{540, 0}, {200, 60}}}}, {{0, 60}, {1280, 740}}},
        WindowRoomCase{"BesideATopPanel", {{0, 0}, {1280, 770}}, {{{{540, 0}, {200, 60}}}}, {{0, 60}, {1280, 710}}},
        WindowRoomCase{"BottomAndLeft", screen, {{{{540, 0}, {200, 60}}}, {{{0, 200}, {56, 400}}}},
                       {{56, 60}, {1224, 740}}},
        WindowRoomCase{"FillingTheScreenIsIgnored", screen, {{screen}}, screen}),
    [](const ::testing::TestParamInfo<WindowRoomCase> &info) { return std::string(info.param.name); });

// Two monitors side by side, as a laptop panel (primary, right) beside an
// external screen (left) or the other way round; struts in desktop
// coordinates as panels set them.
struct WorkAreaCase {
    const char *name;
    // Results come back in this order, so areas must list the monitors the same way.
    std::vector<QRect> monitors;
    DesktopReservations reservations;
    std::vector<QRect> areas;
};

void PrintTo(const WorkAreaCase &row, std::ostream *out)
{
    *out << row.name;
}

// The end is inclusive: a bar over the right monitor runs from 1024 to 2303, not 2304.
Strut topStrut(int depth, int startX, int endX)
{
    Strut strut;
    strut.top = depth;
    strut.topStartX = startX;
    strut.topEndX = endX;
    return strut;
}

// The depth is counted from the bottom of the whole desktop, at y 800. The left monitor ends at
// 768, so a dock 48 high on it needs 32 + 48 = 80, which leaves 800 - 80 = 720.
Strut bottomStrut(int depth, int startX, int endX)
{
    Strut strut;
    strut.bottom = depth;
    strut.bottomStartX = startX;
    strut.bottomEndX = endX;
    return strut;
}

Strut leftStrut(int depth, int startY, int endY)
{
    Strut strut;
    strut.left = depth;
    strut.leftStartY = startY;
    strut.leftEndY = endY;
    return strut;
}

const QRect leftMonitor(0, 0, 1024, 768);
const QRect rightMonitor(1024, 0, 1280, 800);
const QSize twoMonitors(2304, 800);

class WorkAreasTest : public ::testing::TestWithParam<WorkAreaCase>
{
};

TEST_P(WorkAreasTest, EachMonitorLosesOnlyWhatIsReservedOnIt)
{
    const WorkAreaCase &row = GetParam();
    EXPECT_EQ(WorkAreas::perMonitor(row.monitors, row.reservations), row.areas);
}

// Published areas are matched to monitors by where they lie, not by index: PublishedAreasWin lists
// them left first while the monitors come right first. A monitor without one is worked out from
// the struts, as the left one with 768 - 20 = 748. A strut of 768 on a monitor 768 high would
// leave nothing, so that monitor stays whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkAreasTest,
    ::testing::Values(
        WorkAreaCase{"NothingReserved", {leftMonitor, rightMonitor}, {twoMonitors, {}, {}}, {leftMonitor, rightMonitor}},
        WorkAreaCase{"ATopBarOnTheRightMonitorLeavesTheLeftWhole",
                     {rightMonitor, leftMonitor},
                     {twoMonitors, {topStrut(30, 1024, 2303)}, {}},
                     {QRect(1024, 30, 1280, 770), leftMonitor}},
        WorkAreaCase{"ATopBarOnTheLeftMonitorLeavesTheRightWhole",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {topStrut(27, 0, 1023)}, {}},
                     {QRect(0, 27, 1024, 741), rightMonitor}},
        WorkAreaCase{"ABarAcrossBothCutsBoth",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {topStrut(20, 0, 2303)}, {}},
                     {QRect(0, 20, 1024, 748), QRect(1024, 20, 1280, 780)}},
        // The bottom is measured from the whole desktop's bottom edge: a
        // dock on the taller monitor does not reach the shorter one.
        WorkAreaCase{"ABottomDockOnTheTallerMonitor",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {bottomStrut(48, 1024, 2303)}, {}},
                     {leftMonitor, QRect(1024, 0, 1280, 752)}},
        WorkAreaCase{"ABottomDockOnTheShorterMonitorReachesItsBottom",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {bottomStrut(32 + 48, 0, 1023)}, {}},
                     {QRect(0, 0, 1024, 720), rightMonitor}},
        WorkAreaCase{"ALeftPanelOnlyOnTheLeftmostMonitor",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {leftStrut(60, 0, 767)}, {}},
                     {QRect(60, 0, 964, 768), rightMonitor}},
        // The older strut covers whole edges.
        WorkAreaCase{"AWholeEdgeStrutCutsEveryMonitorItReaches",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {Strut::wholeEdges(0, 0, 25, 0, twoMonitors)}, {}},
                     {QRect(0, 25, 1024, 743), QRect(1024, 25, 1280, 775)}},
        WorkAreaCase{"AStrutThatWouldLeaveNoRoomIsIgnored",
                     {leftMonitor},
                     {QSize(1024, 768), {topStrut(768, 0, 1023)}, {}},
                     {leftMonitor}},
        // The window manager's own per-monitor areas win: they hold what it
        // reserves without a window (a shell's top bar).
        WorkAreaCase{"PublishedAreasWin",
                     {rightMonitor, leftMonitor},
                     {twoMonitors, {}, {QRect(0, 0, 1024, 768), QRect(1024, 32, 1280, 768)}},
                     {QRect(1024, 32, 1280, 768), leftMonitor}},
        WorkAreaCase{"AMonitorWithoutAPublishedAreaFallsBackToStruts",
                     {leftMonitor, rightMonitor},
                     {twoMonitors, {topStrut(20, 0, 1023)}, {QRect(1024, 32, 1280, 768)}},
                     {QRect(0, 20, 1024, 748), QRect(1024, 32, 1280, 768)}}),
    [](const ::testing::TestParamInfo<WorkAreaCase> &info) { return std::string(info.param.name); });

TEST(PanelWindowTest, KeyboardPolicyAndEscape)
{
    FakePanelWindow panel;
    EXPECT_FALSE(panel.makeKeyWindow()) << "not key until the owner allows it";
    EXPECT_FALSE(panel.canBecomeMain());
    panel.setAcceptsKeyboard(true);
    EXPECT_TRUE(panel.makeKeyWindow());
    EXPECT_TRUE(panel.isKeyWindow());
    panel.resignKeyWindow();
    EXPECT_FALSE(panel.isKeyWindow());

    EXPECT_FALSE(panel.handleKeyDown(PanelWindow::escapeKeyCode)) << "without onCancel Escape goes on";
    EXPECT_FALSE(panel.cancelOperation());
    int cancels = 0;
    panel.onCancel = [&] { ++cancels; };
    EXPECT_TRUE(panel.handleKeyDown(PanelWindow::escapeKeyCode));
    EXPECT_TRUE(panel.cancelOperation());
    // Another key code is not taken even with onCancel set, so the count stays at two: one from
    // Escape and one from cancelOperation.
    EXPECT_FALSE(panel.handleKeyDown(36));
    EXPECT_EQ(cancels, 2);
}

} // namespace
} // namespace ferrick::platform
