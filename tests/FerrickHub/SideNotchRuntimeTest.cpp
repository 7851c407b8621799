/*
 * Drives the side notch through hover, click, hold, panel and drag without a real window or real
 * time. Pointer and button events go into the runtime, which answers through hooks that the
 * fixture records, while the tests read the phase and frames from its model. Hover, leave and
 * shrink delays pass when the manual queue is advanced; drag motion passes when tick is called.
 * The two kinds of time are separate, so advancing the queue does not stand in for ticks. The
 * first test checks the frame arithmetic alone.
 */
#include "FerrickHub/SideNotchLayout.h"
#include "FerrickHub/SideNotchRuntime.h"

#include "Platform/MainQueue.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::hub;
using core::Point;
using core::Rect;
using Phase = SideNotchModel::Phase;

namespace {

const Rect visible{{0, 0}, {1512, 944}};
// The screen is 38 points taller than the visible frame, and y grows upwards, so those points lie
// above it.
const Rect screenFrame{{0, 0}, {1512, 982}};

TEST(SideNotchLayoutTest, CentresOnTheOrbsHeightAndStaysInsideTheVisibleFrame)
{
    const SideNotchLayout layout{visible, screenFrame, BubbleAnchor::rightDefault()};
    const Rect tab = layout.frame(26, 92);
    EXPECT_EQ(tab.maxX(), 1512);
    EXPECT_EQ(tab.width(), 26);
    // Centred on the orb's centre, 36 + 0.6 * 872 = 559.2.
    EXPECT_NEAR(tab.midY(), 559, 1);
    // Top and bottom edges count as the right side; only left selects the left.
    EXPECT_EQ((SideNotchLayout{visible, screenFrame, BubbleAnchor::topCenter()}.frame(26, 92).maxX()), 1512);
    EXPECT_EQ((SideNotchLayout{visible, screenFrame, {BubbleEdge::Left, 0.6}}.frame(26, 92).minX()), 0);
    // Longer than the visible frame allows: 8 above its bottom.
    const SideNotchLayout small{{{0, 100}, {800, 200}}, {{0, 0}, {800, 400}}, BubbleAnchor::rightDefault()};
    // 524 does not fit into the visible height of 200, so the lower edge is pinned at 100 + 8 =
    // 108.
    EXPECT_EQ(small.frame(680, 524).minY(), 108);
    EXPECT_EQ(SideNotchLayout::stripLength(1), 144);
    // One cell gives 144 and each further cell adds 64, as the 208 for two cells in the hover test
    // shows. Seven would need 144 + 6 * 64 = 528, so 400 is the cap.
    EXPECT_EQ(SideNotchLayout::stripLength(7), 400);
}

/// A runtime on the right edge of a 1512 x 944 visible frame whose timers run
/// on a manual queue; the hooks record what the window was told.
class SideNotchRuntimeTest : public ::testing::Test
{
protected:
    SideNotchRuntimeTest()
    {
        SideNotchRuntime::Hooks hooks;
        hooks.setWindowFrame = [this](const Rect &r) {
            windowFrame = r;
            ++frameSets;
        };
        hooks.setIgnoresMouse = [this](bool ignores) { ignoresMouse = ignores; };
        hooks.openPanel = [this](std::optional<StripModule> m) { opened.push_back(m); };
        hooks.formChanged = [this](BubbleForm f) { form = f; };
        hooks.dropped = [this](const BubbleAnchor &a) { anchor = a; };
        hooks.haptic = [this] { ++haptics; };
        hooks.finished = [this] { ++finishes; };
        hooks.leftButtonIsDown = [this] { return buttonDown; };
        // The returned function is the runtime's means of cancelling: it resets the task. A
        // std::function can be copied, so the task sits behind a shared pointer and every copy
        // acts on the same one.
        hooks.schedule = [this](double seconds, std::function<void()> action) -> std::function<void()> {
            auto task = std::make_shared<platform::ScheduledTask>(platform::schedule(queue, seconds, std::move(action)));
            return [task] { task->reset(); };
        };
        // The list is read through the fixture's member, so a test changes what the runtime finds
        // by assigning to cells.
        hooks.cells = [this] { return cells; };
        runtime = std::make_unique<SideNotchRuntime>(SideNotchLayout{visible, screenFrame, BubbleAnchor::rightDefault()},
                                                     std::move(hooks));
        runtime->enterRest();
    }

    Point inTab() const { return runtime->model().tabFrame().center(); }
    Point awayFromIt() const { return {700, 300}; }
    // The assertion sits in a helper, so a failure leaves the helper but not the calling test.
    void hoverOpen()
    {
        runtime->pointerMoved(inTab());
        queue.advance(SideNotchRuntime::hoverSeconds);
        ASSERT_EQ(runtime->model().phase(), Phase::Strip);
    }
    /// Ticks at 60 Hz until the drag is over or `seconds` have passed.
    void tickFor(double seconds)
    {
        // tickFor(5) makes at most 300 ticks. Checking for the session first also makes the call
        // harmless when the drag has already finished.
        for (int i = 0; i < int(seconds * 60) && runtime->hasSession(); ++i)
            runtime->tick(1.0 / 60);
    }

    // Declaration order matters: the queue is built on the clock, and the runtime, declared after
    // both, is destroyed before them, while the queue its tasks belong to still exists.
    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    std::vector<StripCell> cells{{StripModule::Focus, false}, {StripModule::System, false}};
    std::unique_ptr<SideNotchRuntime> runtime;
    Rect windowFrame;
    int frameSets = 0;
    bool ignoresMouse = false;
    std::vector<std::optional<StripModule>> opened;
    std::optional<BubbleForm> form;
    std::optional<BubbleAnchor> anchor;
    int haptics = 0;
    int finishes = 0;
    // A tick reads this through the hook and ends the drag when it is false, so it must stay true
    // for tests that tick in the middle of a drag.
    bool buttonDown = true;
};

TEST_F(SideNotchRuntimeTest, HoverOpensTheStripOnceAfterItsDelay)
{
    runtime->pointerMoved(inTab());
    queue.advance(0.2);
    runtime->pointerMoved({inTab().x + 1, inTab().y}); // moves inside do not restart it
    // 0.2 + 0.06 = 0.26 seconds since entry is enough to open the strip. Had the second move
    // restarted the delay, just 0.06 would have passed.
    queue.advance(0.06);
    EXPECT_EQ(runtime->model().phase(), Phase::Strip);
    EXPECT_EQ(runtime->model().stripFrame().height(), 208);
    EXPECT_EQ(windowFrame.width(), 44 + 12);
    EXPECT_FALSE(ignoresMouse);
}

TEST_F(SideNotchRuntimeTest, LeavingEarlyOrPressingOrHavingNoCellsKeepsTheTab)
{
    runtime->pointerMoved(inTab());
    queue.advance(0.2);
    // Leaving at 0.2 seconds cancels the pending hover; otherwise the following second would open
    // the strip.
    runtime->pointerMoved(awayFromIt());
    queue.advance(1);
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);

    runtime->pointerMoved(inTab());
    runtime->buttonPressed();
    queue.advance(1);
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);

    runtime->clicked(inTab()); // the click ends the press and asks for the panel
    cells.clear();
    // The pointer must leave first, so that the next move counts as a fresh entry and starts a
    // hover that then finds no cells.
    runtime->pointerMoved(awayFromIt());
    runtime->pointerMoved(inTab());
    queue.advance(1);
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);
    // The single empty entry comes from the click on the tab, which names no module. Hovering asks
    // for no panel.
    EXPECT_EQ(opened, (std::vector<std::optional<StripModule>>{std::nullopt}));
}

TEST_F(SideNotchRuntimeTest, TheStripClosesAfterTheLeaveDelayThenShrinks)
{
    hoverOpen();
    const Rect strip = runtime->model().stripFrame();
    runtime->pointerMoved(awayFromIt());
    // The window lets the mouse through as soon as the pointer leaves, while the strip is still
    // showing.
    EXPECT_TRUE(ignoresMouse);
    queue.advance(0.2);
    runtime->pointerMoved(strip.center()); // back within the delay
    queue.advance(1);
    ASSERT_EQ(runtime->model().phase(), Phase::Strip);

    runtime->pointerMoved(awayFromIt());
    queue.advance(SideNotchRuntime::leaveSeconds);
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);
    EXPECT_TRUE(ignoresMouse);
    // The phase is already Rest, but the window keeps a different frame until the shrink time has
    // passed. Only then does it take the tab's frame and accept the mouse again, so the phase
    // alone does not tell what the window covers.
    EXPECT_NE(windowFrame, runtime->model().tabFrame());
    queue.advance(SideNotchRuntime::shrinkSeconds);
    EXPECT_EQ(windowFrame, runtime->model().tabFrame());
    EXPECT_FALSE(ignoresMouse);
}

TEST_F(SideNotchRuntimeTest, AHeldStripStaysOpenUnderItsMenu)
{
    hoverOpen();
    runtime->setHeld(true);
    runtime->pointerMoved(awayFromIt()); // onto the menu
    cells.clear();
    // Neither an absent pointer nor an empty cell list closes a held strip, even after five
    // seconds.
    runtime->cellsChanged();
    queue.advance(5);
    EXPECT_EQ(runtime->model().phase(), Phase::Strip);
    cells = {{StripModule::Focus, false}};
    // Releasing the hold must start the leave delay by itself, because no further pointer move
    // arrives. The cells were put back first, so the pointer's absence is the reason for closing.
    runtime->setHeld(false); // the menu closed with the pointer away
    queue.advance(SideNotchRuntime::leaveSeconds);
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);
}

TEST_F(SideNotchRuntimeTest, ClicksOnTheStripOpenTheCellsModuleOrNone)
{
    hoverOpen();
    const Rect strip = runtime->model().stripFrame();
    // This is midY + 53.5 - 14 = midY + 39.5, inside the first cell. Taking off 64 + 32 gives midY
    // - 56.5, which still counts as the second cell. The strip is 208 high, so minY + 1 is midY -
    // 103 and belongs to no cell.
    const double top = strip.midY() + (43 + 64) / 2.0 - 14;
    runtime->clicked({strip.midX(), top});
    runtime->clicked({strip.midX(), top - 64 - 32});   // the second cell's edge
    runtime->clicked({strip.midX(), strip.minY() + 1}); // below every cell
    EXPECT_EQ(opened, (std::vector<std::optional<StripModule>>{StripModule::Focus, StripModule::System,
                                                               std::nullopt}));
    // A click merely asks for the panel through the hook. The phase changes when the window side
    // reports back, which the test does here in its place.
    runtime->panelShown();
    EXPECT_EQ(runtime->model().phase(), Phase::Panel);
    EXPECT_EQ(windowFrame.width(), 680);
    runtime->panelHidden();
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);
    EXPECT_TRUE(ignoresMouse);
}

TEST_F(SideNotchRuntimeTest, ALongPullTearsTheTabOffAndDocksItAsTheButton)
{
    const Point start = inTab();
    runtime->dragBegan(BubbleForm::EdgeNotch, start);
    EXPECT_EQ(runtime->model().phase(), Phase::Drag);
    EXPECT_TRUE(runtime->model().fieldWindow());
    EXPECT_EQ(windowFrame.width(), 240);
    // Forty steps of 10 points, each followed by a tick, so the tear happens during the motion and
    // not in one jump.
    for (double x = start.x; x > start.x - 400; x -= 10) {
        runtime->dragMoved({x, start.y});
        runtime->tick(1.0 / 60);
    }
    EXPECT_EQ(haptics, 1) << "one tear";
    // The session is inspected before dragEnded, since the drop may finish at once and end it.
    EXPECT_EQ(runtime->session()->machine.form, BubbleForm::Button);
    tickFor(1);
    EXPECT_FALSE(runtime->model().fieldWindow()) << "far from the edge the window is the 40-point square";
    EXPECT_EQ(windowFrame.size, (core::Size{40, 40}));
    runtime->dragEnded({start.x - 400, start.y});
    EXPECT_EQ(finishes, 1) << "docked far from the edge: finished at once";
    EXPECT_EQ(form, BubbleForm::Button);
    EXPECT_EQ(anchor->edge(), BubbleEdge::Right);
    EXPECT_EQ(runtime->model().phase(), Phase::Rest);
}

TEST_F(SideNotchRuntimeTest, AShortPullSpringsBackAndSettlesAsTheTab)
{
    const Point start = inTab();
    runtime->dragBegan(BubbleForm::EdgeNotch, start);
    // 30 points sideways is too short to tear the tab off, while the 100 points upwards move it
    // along the edge.
    runtime->dragMoved({start.x - 30, start.y + 100});
    runtime->dragEnded({start.x - 30, start.y + 100});
    EXPECT_EQ(finishes, 0) << "it settles first";
    EXPECT_TRUE(ignoresMouse);
    tickFor(5);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(form, BubbleForm::EdgeNotch);
    // 0.6 is the fraction of the default anchor the tab started from; the test checks the
    // direction of the move, not the distance.
    EXPECT_GT(anchor->fraction(), 0.6) << "moved up with the pointer";
    EXPECT_EQ(windowFrame, runtime->model().tabFrame());
}

TEST_F(SideNotchRuntimeTest, AMissedReleaseEndsTheDragOnTheNextTick)
{
    const Point start = inTab();
    runtime->dragBegan(BubbleForm::Button, {start.x - 300, start.y});
    // dragEnded is never called here. The tick finds the button up through the hook and performs
    // the release itself, so a lost release event cannot leave the drag hanging.
    buttonDown = false;
    runtime->tick(1.0 / 60);
    EXPECT_TRUE(ignoresMouse) << "released: the drop settles";
    tickFor(5);
    EXPECT_EQ(finishes, 1);
    EXPECT_FALSE(runtime->hasSession());
}

TEST_F(SideNotchRuntimeTest, AButtonDraggedIntoTheEdgeMergesIntoTheTab)
{
    const Point start{1512 - 36, 559};
    runtime->dragBegan(BubbleForm::Button, start);
    // The button goes from 36 to 5 points from the edge. The merge happens in the ticks that
    // follow, while the button is still held, so the form has changed before the release.
    runtime->dragMoved({1512 - 5, 559});
    for (int i = 0; i < 30; ++i)
        runtime->tick(1.0 / 60);
    EXPECT_EQ(haptics, 1);
    EXPECT_EQ(runtime->session()->machine.form, BubbleForm::EdgeNotch);
    runtime->dragEnded({1512 - 5, 559});
    tickFor(5);
    EXPECT_EQ(form, BubbleForm::EdgeNotch);
}

} // namespace
