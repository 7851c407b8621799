// The relaunch hold over a manual queue and clock: relaunching at once when
// nothing would be lost, asking while a dictation records, waiting for the
// work to end, and installing a "later" update once the computer is quiet.
#include "FerrickUpdate/UpdateInstallPolicy.h"
#include "FerrickUpdate/UpdateRelaunchHold.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <limits>

namespace ferrick::update {
namespace {

// Drives the relaunch hold by hand. The hold reads activity and idle time through callbacks, so a
// test assigns to the fixture's fields and then advances the queue, which makes the hold look
// again every 15 seconds. Each question is recorded with its completion, and a test answers by
// calling that with true for update now or false for wait. Installing only adds to a counter.
class UpdateRelaunchHoldTest : public ::testing::Test
{
protected:
    UpdateRelaunchHoldTest()
        : m_queue(m_clock)
        , m_hold([this] { return m_activity; }, [this] { return m_idle; }, m_queue, 15,
                 [this](const QStringList &reasons, std::function<void(bool)> completion) {
                     m_asked.append(reasons);
                     m_answers.push_back(std::move(completion));
                 })
    {
    }

    std::function<void()> install()
    {
        return [this] { ++m_installs; };
    }

    platform::ManualClock m_clock;
    platform::ManualMainQueue m_queue;
    UpdateActivity m_activity;
    std::optional<double> m_idle;
    QList<QStringList> m_asked;
    std::vector<std::function<void(bool)>> m_answers;
    int m_installs = 0;
    // Must stay the last member: it is built with the queue, which is built with the clock, and
    // members are destroyed in reverse order.
    UpdateRelaunchHold m_hold;
};

TEST_F(UpdateRelaunchHoldTest, RelaunchesAtOnceWhenNothingWouldBeLost)
{
    m_activity.modules.focusTimerRunning = true;
    m_activity.keepAwakeOn = true;
    // False means the hold took nothing over. The same two flags do keep a later update waiting in
    // the quiet table below.
    EXPECT_FALSE(m_hold.postponeRelaunch(install()));
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_FALSE(m_hold.hasPendingInstall());
}

TEST_F(UpdateRelaunchHoldTest, WaitInstallsOnTheFirstTickAfterTheWorkEnds)
{
    m_activity.modules.dictationRecording = true;
    EXPECT_TRUE(m_hold.postponeRelaunch(install()));
    ASSERT_EQ(m_asked.size(), 1);
    EXPECT_EQ(m_asked[0], QStringList{QStringLiteral("The dictation recording in progress will be lost.")});

    m_answers[0](false); // Wait
    EXPECT_EQ(m_hold.phase(), UpdateRelaunchHold::Phase::Interruptions);
    m_queue.advance(15);
    EXPECT_EQ(m_installs, 0);

    m_activity.modules.dictationRecording = false;
    // Recording passes straight into transcribing, which counts as work as well, so this tick must
    // not install.
    m_activity.dictationTranscribing = true;
    m_queue.advance(15);
    EXPECT_EQ(m_installs, 0);

    m_activity.dictationTranscribing = false;
    // The work ended at 30 seconds but the next tick is at 45, so nothing happens at 44.
    m_queue.advance(14);
    EXPECT_EQ(m_installs, 0);
    m_queue.advance(1);
    EXPECT_EQ(m_installs, 1);
    EXPECT_FALSE(m_hold.phase());
    EXPECT_EQ(m_queue.pendingCount(), 0);
}

TEST_F(UpdateRelaunchHoldTest, UpdateNowInstallsAndListsEveryReasonInOrder)
{
    m_activity.modules.dictationRecording = true;
    m_activity.modules.fileTranscribing = true;
    ASSERT_TRUE(m_hold.postponeRelaunch(install()));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(m_asked[0], (QStringList{QStringLiteral("The dictation recording in progress will be lost."),
                                       QStringLiteral("The file transcription in progress will be cancelled.")}));
    m_answers[0](true);
    EXPECT_EQ(m_installs, 1);
    // A second answer finds the action already used and must not install again.
    m_answers[0](true);
    EXPECT_EQ(m_installs, 1);
}

TEST_F(UpdateRelaunchHoldTest, ANewRequestMakesTheOldAnswerMeaningless)
{
    m_activity.modules.dictationRecording = true;
    int firstInstalls = 0;
    ASSERT_TRUE(m_hold.postponeRelaunch([&] { ++firstInstalls; }));
    ASSERT_TRUE(m_hold.postponeRelaunch(install()));
    // Both old answers are ignored: true must not install, and false must not move the hold to
    // waiting while the new question is open.
    m_answers[0](true);
    m_answers[0](false);
    EXPECT_EQ(firstInstalls, 0);
    EXPECT_EQ(m_installs, 0);
    EXPECT_EQ(m_hold.phase(), UpdateRelaunchHold::Phase::AwaitingAnswer);
    m_answers[1](true);
    EXPECT_EQ(m_installs, 1);
    EXPECT_EQ(firstInstalls, 0);
}

struct QuietRow {
    const char *name;
    UpdateActivity activity;
    std::optional<double> idle;
    bool installs;
};
void PrintTo(const QuietRow &row, std::ostream *os) { *os << row.name; }

// The base already derives from testing::Test, so TestWithParam, which brings its own, would give
// two.
class UpdateRelaunchQuietTest : public UpdateRelaunchHoldTest, public ::testing::WithParamInterface<QuietRow>
{
};

TEST_P(UpdateRelaunchQuietTest, InstallsALaterUpdateOnlyWhenQuiet)
{
    m_activity = GetParam().activity;
    m_idle = GetParam().idle;
    EXPECT_TRUE(m_hold.willInstallOnQuit(install()));
    // Covers four ticks. The fake idle time doesn't grow with the clock, so 1199 stays just short
    // of the limit on each one.
    m_queue.advance(15 * 4);
    EXPECT_EQ(m_installs, GetParam().installs ? 1 : 0);
    EXPECT_EQ(m_hold.hasPendingInstall(), !GetParam().installs);
}

UpdateActivity with(std::function<void(UpdateActivity &)> edit)
{
    UpdateActivity activity;
    edit(activity);
    return activity;
}

// The limit of 1200 seconds is inclusive. An unknown or infinite idle time doesn't count as away,
// and the rows at 5000 are well past the limit, so only the activity flag can hold them back.
INSTANTIATE_TEST_SUITE_P(
    Rows, UpdateRelaunchQuietTest,
    ::testing::Values(QuietRow{"AwayTwentyMinutes", {}, 1200, true},
                      QuietRow{"AwayAlmostTwentyMinutes", {}, 1199, false},
                      QuietRow{"IdleUnknown", {}, std::nullopt, false},
                      QuietRow{"IdleNotFinite", {}, std::numeric_limits<double>::infinity(), false},
                      QuietRow{"KeepAwakeOn", with([](auto &a) { a.keepAwakeOn = true; }), 5000, false},
                      QuietRow{"FocusTimerPaused", with([](auto &a) { a.focusTimerPaused = true; }), 5000, false},
                      QuietRow{"FocusTimerRunning", with([](auto &a) { a.modules.focusTimerRunning = true; }), 5000,
                               false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateRelaunchHoldTest, ALaterUpdateInstallsOnTheTickWhenThePersonLeaves)
{
    m_idle = 30;
    ASSERT_TRUE(m_hold.willInstallOnQuit(install()));
    m_queue.advance(15);
    EXPECT_EQ(m_installs, 0);
    m_idle = 1300;
    // Idle time is read afresh on each tick: 30 holds at the first, 1300 installs at the second.
    m_queue.advance(15);
    EXPECT_EQ(m_installs, 1);
    EXPECT_EQ(m_queue.pendingCount(), 0);
}

} // namespace
} // namespace ferrick::update
