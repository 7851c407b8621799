/*
 * Checks how the welcome's "try it" pages notice that a person has really used a feature. begin()
 * starts watching a step and for most probes remembers a starting value; each poll then compares
 * the current value with it, and a finished step ends the watch and its timer. Dictation differs,
 * as it is driven by changes of its text box and not by the timer.
 */
#include "FerrickWelcome/WelcomeCopy.h"
#include "FerrickWelcome/WelcomeProbeModel.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick::welcome;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;

namespace {

// The model reads these fields through lambdas, so a test changes a field and calls tick() to let
// the model see it. The model is declared last, so it is built after the fields and destroyed
// before the queue it polls on.
struct ProbeFixture : testing::Test {
    ManualClock clock;
    ManualMainQueue queue {clock};
    bool hubExpanded = false;
    std::optional<QString> clipboard;
    qint64 notes = 0;
    qint64 switcherShown = 0;
    bool dockPreview = false;
    qint64 transcripts = 0;
    std::shared_ptr<WelcomeProbeModel> model = WelcomeProbeModel::make(
        {[this] { return hubExpanded; }, [this] { return clipboard; }, [this] { return notes; },
         [this] { return switcherShown; }, [this] { return dockPreview; }, [this] { return transcripts; }},
        std::make_shared<LiveWelcomePoller>(queue));

    // Moves the clock by exactly one interval, which is one poll.
    void tick() { queue.advance(WelcomeProbeModel::pollIntervalSeconds); }
};

TEST_F(ProbeFixture, HubProbeNeedsTheHubSeenClosedThenOpen)
{
    hubExpanded = true;
    model->begin(5);
    tick();
    EXPECT_FALSE(model->isDone(5)) << "already open when the watch began";
    // The closed state has to be seen by a poll of its own; without the tick after this line the
    // model would only ever see an open hub.
    hubExpanded = false;
    tick();
    hubExpanded = true;
    tick();
    EXPECT_TRUE(model->isDone(5));
    EXPECT_EQ(model->watching(), std::nullopt);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(ProbeFixture, ClipboardProbeIgnoresASampleLineAlreadyNewest)
{
    // Blanks around the text are ignored, so this line equals the bare sample line set after
    // begin(), and the unchanged entry must not finish the probe.
    clipboard = " " + WelcomeCopy::clipboardSampleLine() + "\n";
    model->begin(7);
    clipboard = WelcomeCopy::clipboardSampleLine();
    tick();
    tick();
    EXPECT_FALSE(model->isDone(7));

    clipboard.reset();
    // A second begin() takes a new baseline, here none, so the sample line counts as new when it
    // appears.
    model->begin(7); // an empty history
    clipboard = "ondrel keeps everything you copy."; // case counts
    tick();
    EXPECT_FALSE(model->isDone(7));
    clipboard = WelcomeCopy::clipboardSampleLine() + "  ";
    tick();
    EXPECT_TRUE(model->isDone(7));
}

struct CountCase {
    const char *name;
    int step;
};

// ProbeFixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class ProbeCounts : public ProbeFixture, public testing::WithParamInterface<CountCase>
{
};

TEST_P(ProbeCounts, FinishOnlyAboveTheBaseline)
{
    const int step = GetParam().step;
    // Both counters start above zero, so a probe that merely asked for a nonzero count would
    // finish too early and fail the test.
    notes = 3;
    switcherShown = 7;
    model->begin(step);
    tick();
    EXPECT_FALSE(model->isDone(step));
    if (step == 10)
        notes = 4;
    else
        switcherShown = 8;
    tick();
    EXPECT_TRUE(model->isDone(step));
}

INSTANTIATE_TEST_SUITE_P(Counts, ProbeCounts, testing::Values(CountCase {"Notes", 10}, CountCase {"Switcher", 8}),
                         [](const auto &info) { return std::string(info.param.name); });

// A preview that is already showing counts, unlike an open hub, but only from the first poll and
// not inside begin().
TEST_F(ProbeFixture, DockPreviewProbeHasNoBaseline)
{
    dockPreview = true;
    model->begin(9);
    EXPECT_FALSE(model->isDone(9)) << "not at once";
    tick();
    EXPECT_TRUE(model->isDone(9));
}

TEST_F(ProbeFixture, DictationProbeNeedsATranscriptAndANonBlankBox)
{
    // The baseline is 2 transcripts. Typed text with the count still at 2 is not enough, nor is a
    // count of 3 with a blank box; "hello" with a count of 3 finishes the step.
    transcripts = 2;
    model->begin(6);
    EXPECT_EQ(queue.pendingCount(), 0) << "the dictation probe is not polled";
    model->dictationFieldChanged("typed by hand");
    EXPECT_FALSE(model->isDone(6));
    ++transcripts;
    model->dictationFieldChanged("  ");
    EXPECT_FALSE(model->isDone(6));
    model->dictationFieldChanged("hello");
    EXPECT_TRUE(model->isDone(6));
}

TEST_F(ProbeFixture, AFinishedStepIsNotWatchedAgainAndOtherStepsEndTheWatch)
{
    switcherShown = 0;
    model->begin(8);
    switcherShown = 1;
    tick();
    ASSERT_TRUE(model->isDone(8));
    model->begin(8);
    EXPECT_EQ(model->watching(), std::nullopt);
    EXPECT_FALSE(model->isPolling());

    model->begin(7);
    EXPECT_EQ(model->watching(), 7);
    // Step 11 is not a probe, so beginning it just ends the watch on 7 and removes its timer.
    model->begin(11);
    EXPECT_EQ(model->watching(), std::nullopt);
    EXPECT_EQ(queue.pendingCount(), 0);

    int changes = 0;
    auto subscription = model->changed.connect([&] { ++changes; });
    // Nothing is being watched any more, so neither call may send a change signal.
    model->end();
    model->end();
    EXPECT_EQ(changes, 0);
}

TEST(InertProbeModel, WatchesButNeverFinishes)
{
    auto model = WelcomeProbeModel::inert();
    model->begin(9);
    EXPECT_EQ(model->watching(), 9);
    // Polls by hand, as no timer does it here; the step stays watched but is never marked done.
    model->tick();
    model->dictationFieldChanged("words");
    EXPECT_TRUE(model->done().empty());
}

} // namespace
