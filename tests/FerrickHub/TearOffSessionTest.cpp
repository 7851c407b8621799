/*
 * Checks when an edge tab tears off, when a free drop merges back, and how the springs behind the
 * drag follow. The tests write pointerDepth or pointerY straight into a session, and the next
 * retarget, advance or release reads them. retarget reports a tear or a merge, advance retargets
 * and then moves the springs by the time given, and release ends the drag with an outcome and a
 * resting place. The machine is also driven on its own, with depth, gap and time passed as plain
 * numbers.
 */
#include "FerrickHub/TearOffSession.h"

#include <gtest/gtest.h>

using namespace ferrick::hub;

namespace {

// The button's range reaches 18 points further at both ends than the tab's, so a clamped result
// shows which of the two was used.
const TearOffSession::Range centre{100, 800};
const TearOffSession::Range button{82, 818};

TearOffSession tab(bool reduceMotion = false)
{
    // The pointer grabbed the tab 10 points in from the edge.
    return TearOffSession::make(BubbleForm::EdgeNotch, 10, 500, 500, centre, button, reduceMotion);
}

// The depth is the pointer's own, not the pull: with the grab at 10, a depth of 74 is a pull of
// 64. Nothing is retargeted yet, so the caller still has to do that.
TearOffSession pulledTo(double depth, bool reduceMotion = false)
{
    TearOffSession s = tab(reduceMotion);
    s.pointerDepth = depth;
    return s;
}

TEST(TearOffMachineTest, APullOfExactly64Tears)
{
    // A pull of 63.9 still only stretches the tab; the limit of 64 itself already tears.
    TearOffSession s = pulledTo(10 + 63.9);
    EXPECT_FALSE(s.retarget());
    s.pointerDepth = 10 + 64;
    EXPECT_EQ(s.retarget(), TearOffEvent::TornOff);
    EXPECT_EQ(s.machine.form, BubbleForm::Button);
    EXPECT_EQ(s.machine.mode, TearOffMachine::Mode::Free);
}

TEST(TearOffMachineTest, AFreshlyTornDropWaitsAQuarterSecondBeforeMerging)
{
    TearOffMachine machine{BubbleForm::EdgeNotch, TearOffMachine::Mode::Stretching, 0, std::nullopt};
    // The tear is stamped at 1.0. At 1.2 only 0.2 seconds have passed, so even a gap of 0 does not
    // merge; at 1.25 the wait is over and a gap of 6 does. The depth at the merge, 5, becomes the
    // origin of the next pull.
    ASSERT_EQ(machine.move(64, 1000, 1.0), TearOffEvent::TornOff);
    EXPECT_FALSE(machine.move(5, 0, 1.2));
    EXPECT_EQ(machine.move(5, 6, 1.25), TearOffEvent::Merged);
    EXPECT_EQ(machine.originDepth, 5);
    // A button drag has no tear time: it merges at once.
    TearOffMachine free{BubbleForm::Button, TearOffMachine::Mode::Free, 0, std::nullopt};
    EXPECT_FALSE(free.move(0, 6.01, 0));
    EXPECT_EQ(free.move(0, 6, 0), TearOffEvent::Merged);
}

TEST(TearOffSessionTest, ANegativePullKeepsTheRestTargets)
{
    // The pull is -30 - 10 = -40, towards the edge, and must not shrink or shift the resting
    // shape.
    TearOffSession s = pulledTo(-30);
    s.retarget();
    EXPECT_DOUBLE_EQ(s.depthS.target, 13);
    EXPECT_DOUBLE_EQ(s.radiusS.target, 13);
    EXPECT_DOUBLE_EQ(s.tabDepthS.target, 27);
    EXPECT_DOUBLE_EQ(s.tabLengthS.target, 60);
    EXPECT_DOUBLE_EQ(s.neckS.target, 26);
}

TEST(TearOffSessionTest, RightAfterAMergeTheStretchIsSnappyForFourTenths)
{
    TearOffSession s = TearOffSession::make(BubbleForm::Button, 200, 500, 500, centre, button, false);
    // The button starts 36 deep and was grabbed at 200, so the pointer stays 164 ahead of its
    // centre. A pointer at 190 puts the centre at 26, and a radius of 20 leaves the gap of 6 that
    // merges.
    s.pointerDepth = 20 + 6 + (200 - 36); // the drop's rim 6 points from the edge
    s.depthS.value = 26;
    ASSERT_EQ(s.retarget(), TearOffEvent::Merged);
    s.advance(0.39);
    EXPECT_DOUBLE_EQ(s.depthS.response, 0.28);
    EXPECT_DOUBLE_EQ(s.depthS.dampingRatio, 0.55);
    // The total is now 0.41 seconds, just past the 0.4, so the ordinary stretch spring is back.
    s.advance(0.02);
    EXPECT_DOUBLE_EQ(s.depthS.response, 0.3);
    EXPECT_DOUBLE_EQ(s.depthS.dampingRatio, 1.3);
}

TEST(TearOffSessionTest, ReleasingAStretchedTabSpringsBack)
{
    TearOffSession s = pulledTo(60);
    s.retarget();
    const TearOffSession::Release r = s.release();
    EXPECT_EQ(r.outcome, TearOffRelease::SpringBackToEdge);
    EXPECT_EQ(r.depth, 13);
    // A pull of 50 never tore the tab off, so there is nothing to reattach.
    EXPECT_FALSE(r.reattached);
    EXPECT_EQ(s.machine.mode, TearOffMachine::Mode::Idle);
}

TEST(TearOffSessionTest, ReleasingAFreeDropDocksWhereLetGoOrMergesNearTheEdge)
{
    TearOffSession far = TearOffSession::make(BubbleForm::Button, 300, 500, 500, centre, button, false);
    far.pointerDepth = 400;
    const double tabLength = far.tabLengthS.value;
    const TearOffSession::Release docked = far.release();
    EXPECT_EQ(docked.outcome, TearOffRelease::DockAsButton);
    // The grab offset of 264 is taken off the pointer: the drop docks at 136, where it was let go.
    EXPECT_DOUBLE_EQ(docked.depth, 400 - (300 - 36));
    EXPECT_DOUBLE_EQ(far.tabLengthS.target, tabLength);

    TearOffSession near = TearOffSession::make(BubbleForm::Button, 300, 500, 500, centre, button, false);
    near.pointerDepth = (300 - 36) + 26; // gap 6
    const TearOffSession::Release merged = near.release();
    EXPECT_EQ(merged.outcome, TearOffRelease::SpringBackToEdge);
    EXPECT_TRUE(merged.reattached);
}

TEST(TearOffSessionTest, ReleaseClampsWithTheFormHeldWhenItBegan)
{
    TearOffSession s = TearOffSession::make(BubbleForm::Button, 300, 500, 500, centre, button, false);
    s.pointerY = 2000;
    s.pointerDepth = (300 - 36) + 20; // merges in the release step
    const TearOffSession::Release r = s.release();
    EXPECT_TRUE(r.reattached);
    // The session began as a button, so 2000 is clamped to 818 and not to the tab's 800, although
    // the same release turns it back into a tab.
    EXPECT_DOUBLE_EQ(r.centreY, button.hi);
}

TEST(TearOffSessionTest, UnderReduceMotionOnlyTheTweensStillMoveAfterRelease)
{
    TearOffSession s = pulledTo(10 + 64, true);
    ASSERT_EQ(s.retarget(), TearOffEvent::TornOff);
    s.pointerDepth = 300;
    s.release();
    EXPECT_FALSE(s.isSettled());
    s.advance(0.2);
    EXPECT_TRUE(s.isSettled());
}

TEST(TearOffSessionTest, AZeroTickRetargetsButMovesNothing)
{
    TearOffSession s = pulledTo(40);
    // The session is copied as a whole, so the copy keeps the values and targets from before the
    // tick.
    const TearOffSession before = s;
    s.advance(0);
    EXPECT_EQ(s.depthS.value, before.depthS.value);
    EXPECT_NE(s.depthS.target, before.depthS.target);
    EXPECT_EQ(s.blend, before.blend);
}

TEST(TearOffSessionTest, SpringsSettleAndTicksKeepTheDropOnItsWay)
{
    TearOffSession s = pulledTo(40);
    for (int i = 0; i < 10; ++i)
        s.advance(1.0 / 60);
    EXPECT_GT(s.drop().depth, 13);
    s.release();
    // The limit of 600 ticks, ten seconds of motion, ends the loop even if the springs never
    // settle.
    for (int i = 0; i < 600 && !s.isSettled(); ++i)
        s.advance(1.0 / 60);
    EXPECT_TRUE(s.isSettled());
    EXPECT_NEAR(s.drop().depth, 13, 0.01);
}

TEST(TearOffSessionTest, AnInvertedRangeCollapsesToItsMiddle)
{
    // A visible frame shorter than the travel: the drag still has a defined centre.
    const auto range = TearOffSession::Range::make(54 + 0, 90 - 54);
    EXPECT_EQ(range.lo, range.hi);
    TearOffSession s = TearOffSession::make(BubbleForm::EdgeNotch, 10, 70, 45, range, range, false);
    s.pointerY = 900;
    s.retarget();
    EXPECT_DOUBLE_EQ(s.yS.target, 45);
}

} // namespace
