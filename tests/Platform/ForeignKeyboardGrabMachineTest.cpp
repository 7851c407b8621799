/*
 * Feeds ForeignKeyboardGrabMachine scripted event sequences and checks its verdict after each
 * step. A press that is kept raises only a suspicion: the keyboard counts as held elsewhere once
 * that key is released without the press having arrived, and a delivered press frees it again.
 * Presses are judged only when stamped later than the last settled grab change. One parameterised
 * test replays the sequences on a fresh machine each, and a separate test covers `reset()`.
 */
#include "Platform/ForeignKeyboardGrabMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ferrick::platform::ForeignKeyboardGrabMachine;

namespace {

/// One thing the transport sees, with what the machine must answer after it.
struct Step {
    // Release and ReleaseArrived both call `release()`; they differ in its second argument, which
    // is true when the kept press turned up along with the release.
    enum Kind { Settled, Changing, Kept, Delivered, Release, ReleaseArrived } kind;
    unsigned keycode = 0;
    std::uint32_t time = 0;
    bool withheld = false; // what keptPress()/release() answer (ignored for the others)
    bool held = false;     // isHeldElsewhere() afterwards
};

// A script played in order from a new machine. The name goes into the test name as it is, so it
// must be unique and free of spaces and punctuation.
struct Sequence {
    std::string name;
    std::vector<Step> steps;
};

class ForeignKeyboardGrabMachineTest : public ::testing::TestWithParam<Sequence>
{
};

// `keyX` serves only as the other key, whose release must leave a kept press of `keyD` undecided.
constexpr unsigned keyD = 40, keyX = 53;

TEST_P(ForeignKeyboardGrabMachineTest, JudgesTheKeyboardFromChordPresses)
{
    ForeignKeyboardGrabMachine machine;
    int index = 0;
    for (const Step &step : GetParam().steps) {
        // Adds the step's index, counted from 0, to a failure message, since all the sequences
        // share the same two expectations.
        SCOPED_TRACE("step " + std::to_string(index++));
        bool answer = false;
        switch (step.kind) {
        case Step::Settled: machine.grabsSettled(step.time); break;
        case Step::Changing: machine.grabsChanging(); break;
        case Step::Kept: answer = machine.keptPress(step.keycode, step.time); break;
        case Step::Delivered: machine.deliveredPress(step.keycode); break;
        case Step::Release: answer = machine.release(step.keycode, false); break;
        case Step::ReleaseArrived: answer = machine.release(step.keycode, true); break;
        }
        // The remaining kinds return nothing, so their `withheld` field is not compared. `held` is
        // checked after each step, which also pins down when the verdict changes, not just how it
        // ends.
        if (step.kind == Step::Kept || step.kind == Step::Release || step.kind == Step::ReleaseArrived)
            EXPECT_EQ(answer, step.withheld);
        EXPECT_EQ(machine.isHeldElsewhere(), step.held);
    }
}

// Two sequences turn on the time stamp. With grabs settled at 100, a press stamped 100 is not
// judged, while one at 200 is: the comparison is strict. With grabs settled at 0xFFFFFFF0, a press
// at 0x10 is 0x20 later in 32-bit arithmetic although its number is smaller, so it must still be
// judged. In the sequence with a second kept chord, the keyboard stays held through that chord's
// press and release, and only the delivered press clears it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ForeignKeyboardGrabMachineTest,
    ::testing::Values(
        Sequence{"ChordThroughItsGrabKeepsTheKeyboardFree",
                 {{Step::Settled, 0, 100}, {Step::Delivered, keyD}, {Step::Release, keyD, 0, false, false}}},
        Sequence{"KeptChordHoldsTheKeyboardOnceReleased",
                 {{Step::Settled, 0, 100},
                  {Step::Kept, keyD, 200, true, false},
                  {Step::Kept, keyD, 230, true, false}, // its auto-repeat
                  {Step::Release, keyD, 0, true, true}}},
        Sequence{"NextChordThroughTheGrabFreesIt",
                 {{Step::Settled, 0, 100},
                  {Step::Kept, keyD, 200, true, false},
                  {Step::Release, keyD, 0, true, true},
                  {Step::Kept, keyD, 300, true, true},
                  {Step::Release, keyD, 0, true, true},
                  {Step::Delivered, keyD, 0, false, false}}},
        Sequence{"DelayedPressThatArrivesByItsReleaseIsNoHold",
                 {{Step::Settled, 0, 100},
                  {Step::Kept, keyD, 200, true, false},
                  {Step::ReleaseArrived, keyD, 0, false, false}}},
        Sequence{"DelayedPressDeliveredBeforeItsRelease",
                 {{Step::Settled, 0, 100},
                  {Step::Kept, keyD, 200, true, false},
                  {Step::Delivered, keyD},
                  {Step::Release, keyD, 0, false, false}}},
        Sequence{"PressesBeforeTheGrabsStandAreNotJudged",
                 {{Step::Kept, keyD, 50, false, false},
                  {Step::Release, keyD, 0, false, false},
                  {Step::Settled, 0, 100},
                  {Step::Kept, keyD, 100, false, false}, // stamped at the change itself
                  {Step::Release, keyD, 0, false, false}}},
        Sequence{"AChangeWhileAPressIsKeptDropsIt",
                 {{Step::Settled, 0, 100},
                  {Step::Kept, keyD, 200, true, false},
                  {Step::Changing},
                  {Step::Release, keyD, 0, false, false},
                  {Step::Kept, keyD, 300, false, false}}},
        Sequence{"OtherKeysReleasesDoNotJudge",
                 {{Step::Settled, 0, 100},
                  {Step::Kept, keyD, 200, true, false},
                  {Step::Release, keyX, 0, false, false},
                  {Step::Release, keyD, 0, true, true}}},
        Sequence{"ServerTimeWrapsAround",
                 {{Step::Settled, 0, 0xFFFFFFF0u},
                  {Step::Kept, keyD, 0x10, true, false},
                  {Step::Release, keyD, 0, true, true}}}),
    [](const ::testing::TestParamInfo<Sequence> &info) { return info.param.name; });

TEST(ForeignKeyboardGrabMachineResetTest, ResetFreesTheKeyboardAndForgetsKeptPresses)
{
    ForeignKeyboardGrabMachine machine;
    machine.grabsSettled(1);
    ASSERT_TRUE(machine.keptPress(keyD, 2));
    ASSERT_TRUE(machine.release(keyD, false));
    // The first press and release have already made the keyboard count as held; this second press
    // stays unreleased, so `reset()` has both a verdict and a kept press to clear.
    ASSERT_TRUE(machine.keptPress(keyD, 3));
    machine.reset();
    EXPECT_FALSE(machine.isHeldElsewhere());
    EXPECT_FALSE(machine.hasKeptPress(keyD));
    // Stamp 4 is later than the settled time of 1, so a false answer shows that `reset()` dropped
    // the settled state too.
    EXPECT_FALSE(machine.keptPress(keyD, 4)) << "nothing is judged until the grabs stand again";
}

} // namespace
