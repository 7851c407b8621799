/*
 * Tests the gate that decides what a cursor move means for a preview, and the deadline that lets
 * an operation race against a timeout. In the gate, moved() only returns a decision, while
 * shown(), armed(), expire() and disabled() change the phase. The deadline and the scheduled work
 * run on a manual clock, so time passes only when a test advances the queue.
 */
#include "FerrickDock/DockHoverGate.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

using Phase = DockCursorGate::Phase;
using Decision = DockCursorGate::Decision;

// Reaches the phase through the gate's own transitions. A new gate is already idle, and armed is
// entered straight from idle without showing first.
DockCursorGate gateIn(Phase phase)
{
    DockCursorGate gate;
    if (phase == Phase::showing)
        gate.shown();
    if (phase == Phase::armed)
        gate.armed();
    return gate;
}

struct Move {
    const char *name;
    Phase phase;
    bool hotZone;
    bool armedIcon;
    Decision decision;
};

class CursorGateMoveTest : public ::testing::TestWithParam<Move>
{
};

TEST_P(CursorGateMoveTest, DecidesWithoutChangingThePhase)
{
    // Being const, the gate accepts moved() only as a const member; the check on the phase below
    // confirms that the decision left it alone.
    const DockCursorGate gate = gateIn(GetParam().phase);
    EXPECT_EQ(gate.moved(GetParam().hotZone, GetParam().armedIcon), GetParam().decision);
    EXPECT_EQ(gate.phase(), GetParam().phase);
}

// Idle ignores both flags. In these rows showing follows the zone, so leaving it schedules a
// dismissal even on the armed icon, and armed follows the icon, so the zone alone does nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, CursorGateMoveTest,
    ::testing::Values(Move{"idleNothing", Phase::idle, false, false, Decision::none},
                      Move{"idleBoth", Phase::idle, true, true, Decision::none},
                      Move{"idleZone", Phase::idle, true, false, Decision::none},
                      Move{"idleIcon", Phase::idle, false, true, Decision::none},
                      Move{"showingInside", Phase::showing, true, false, Decision::cancelDismiss},
                      Move{"showingOutsideOnArmedIcon", Phase::showing, false, true, Decision::scheduleDismiss},
                      Move{"armedOnIcon", Phase::armed, false, true, Decision::reshow},
                      Move{"armedInZoneOffIcon", Phase::armed, true, false, Decision::none}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CursorGateTest, OnlyTheTransitionsMoveThePhase)
{
    DockCursorGate gate;
    // expire() has an effect in the armed phase only; from idle and from showing it decides
    // nothing and leaves the phase as it was.
    EXPECT_EQ(gate.expire(), Decision::none);
    EXPECT_EQ(gate.phase(), Phase::idle);
    gate.shown();
    EXPECT_EQ(gate.expire(), Decision::none);
    EXPECT_EQ(gate.phase(), Phase::showing);
    gate.armed();
    // Arming twice equals arming once: a single expire() brings the gate back to idle, and the
    // next one finds nothing to disarm.
    gate.armed();
    EXPECT_EQ(gate.phase(), Phase::armed);
    EXPECT_EQ(gate.expire(), Decision::disarm);
    EXPECT_EQ(gate.phase(), Phase::idle);
    EXPECT_EQ(gate.expire(), Decision::none);
    gate.armed();
    // Leaves the armed phase at once, without waiting for an expiry.
    gate.disabled();
    EXPECT_EQ(gate.phase(), Phase::idle);
}

class DeadlineTest : public ::testing::Test
{
protected:
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    MainQueueHoverDelayScheduling scheduler{queue};
};

TEST_F(DeadlineTest, OperationFirstCancelsTheDeadline)
{
    // Keeps the operation's completion callback, so the test chooses the moment at which the
    // operation finishes.
    std::function<void(int)> finish;
    std::vector<std::optional<int>> results;
    DockDeadline::run<int>(2.0, scheduler, [&](std::function<void(int)> done) { finish = std::move(done); },
                           [&](std::optional<int> value) { results.push_back(value); });
    queue.advance(1.0);
    EXPECT_TRUE(results.empty());
    finish(7);
    EXPECT_EQ(results, (std::vector<std::optional<int>>{7}));
    // The timeout has been taken off the queue and is not merely ignored when it fires.
    EXPECT_EQ(queue.pendingCount(), 0);
    // Brings the total to 6 seconds, far past the deadline of 2, and no second result may appear.
    queue.advance(5.0);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(DeadlineTest, DeadlineFirstAnswersNothingOnceAndDropsTheLateValue)
{
    std::function<void(int)> finish;
    std::vector<std::optional<int>> results;
    DockDeadline::run<int>(2.0, scheduler, [&](std::function<void(int)> done) { finish = std::move(done); },
                           [&](std::optional<int> value) { results.push_back(value); });
    // Reaching exactly 2.0 already counts as expired, and the answer is a single empty optional.
    queue.advance(2.0);
    EXPECT_EQ(results, (std::vector<std::optional<int>>{std::nullopt}));
    // The operation finishes after the timeout has answered, so its value is dropped and the count
    // stays at one.
    finish(7);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(DeadlineTest, CancelledWorkNeverRunsAndCancellingTwiceIsHarmless)
{
    int runs = 0;
    auto work = scheduler.schedule(0.5, [&] { ++runs; });
    work->cancel();
    work->cancel();
    queue.advance(1.0);
    EXPECT_EQ(runs, 0);
    // A delay of 0 still goes through the queue, so the work waits for runPending(). Cancelling
    // after it has run changes nothing, and runs stays at 1.
    auto ran = scheduler.schedule(0, [&] { ++runs; });
    queue.runPending();
    ran->cancel();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace ferrick::dock
