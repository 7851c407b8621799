/*
 * Checks the timer's controller over a clock and queue that the tests move by hand, so hours of
 * work and rest pass at once. The fixture logs the controller's callbacks by name in one list and
 * keeps each reported segment end; a test advances the queue, then compares those records with the
 * controller's state, time left and phase token. The controller and the duration preference share
 * one defaults store, which lets a test see what was saved. A second, parameterized fixture loads
 * stored durations without a controller.
 */
#include "FerrickCalendar/PomodoroController.h"
#include "FerrickCalendar/PomodoroDurationPreference.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

using Segment = PomodoroState::Segment;

class PomodoroControllerTest : public ::testing::Test
{
protected:
    PomodoroControllerTest()
    {
        controller->onChange = [this] { events << QStringLiteral("change"); };
        controller->onCompleted = [this] { events << QStringLiteral("completed"); };
        controller->onSkipped = [this] { events << QStringLiteral("skipped"); };
        controller->onSegmentEnded = [this](const PomodoroSegmentEnd &end) {
            events << QStringLiteral("ended");
            ends.push_back(end);
        };
    }

    /// Lets the timer run for `seconds`, one tick a second.
    void run(double seconds) { queue.advance(seconds); }

    // Order matters: members are built from top to bottom, the queue takes the clock, the
    // preference takes the store, and the controller takes the preference and the queue. Moving
    // the controller up would pass it objects that are not yet constructed.
    platform::ManualClock clock{1000};
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    PomodoroDurationPreference preference{defaults};
    std::shared_ptr<PomodoroController> controller =
        PomodoroController::appDefault(preference, queue, [this] { return clock.now(); });
    QStringList events;
    std::vector<PomodoroSegmentEnd> ends;
};

TEST_F(PomodoroControllerTest, AStandardSetReportsEachSegmentEndWithItsBreakAndToken)
{
    controller->start();
    for (int work = 0; work < 4; ++work) {
        run(1500);
        // Each round adds two ends, a work and its rest, so right after work number 2 (counting
        // from 0) there are 2 * 2 + 1 = 5.
        ASSERT_EQ(ends.size(), static_cast<size_t>(2 * work + 1));
        const PomodoroSegmentEnd &end = ends.back();
        EXPECT_EQ(end.ended, Segment::work);
        EXPECT_EQ(end.nowRunning, work < 3 ? Segment::shortRest : Segment::longRest);
        EXPECT_EQ(end.breakMinutes, work < 3 ? 5 : 15);
        // The token names the phase that has just begun, not the one that ended, so a Skip built
        // from this report addresses the running break.
        EXPECT_EQ(end.token, controller->phaseToken());
        run(work < 3 ? 300 : 900);
        EXPECT_EQ(ends.back().ended, work < 3 ? Segment::shortRest : Segment::longRest);
        EXPECT_EQ(ends.back().nowRunning, Segment::work);
        EXPECT_EQ(ends.back().breakMinutes, std::nullopt);
    }
    EXPECT_TRUE(controller->isTicking());
    // Each segment end: the republish first, then onCompleted, then onSegmentEnded.
    const qsizetype firstEnd = events.indexOf(QStringLiteral("ended"));
    EXPECT_EQ(events.mid(firstEnd - 2, 3),
              (QStringList{QStringLiteral("change"), QStringLiteral("completed"), QStringLiteral("ended")}));
}

TEST_F(PomodoroControllerTest, ARestEndingWithStopAfterRestGoesIdleAndStopsTheTimer)
{
    controller->setStopAfterRest(true);
    EXPECT_TRUE(defaults.boolValue(PomodoroDurationPreference::stopAfterRestKey).value_or(false));
    controller->start();
    run(1500 + 300);
    ASSERT_EQ(ends.size(), 2U);
    EXPECT_EQ(ends[1].nowRunning, std::nullopt);
    EXPECT_EQ(ends[1].breakMinutes, std::nullopt);
    EXPECT_EQ(controller->state().phase(), PomodoroState::Phase{PomodoroState::Idle{}});
    EXPECT_FALSE(controller->isTicking());
    EXPECT_EQ(controller->remaining(), 1500);
    EXPECT_EQ(events.mid(events.size() - 2), (QStringList{QStringLiteral("completed"), QStringLiteral("ended")}));
}

TEST_F(PomodoroControllerTest, AnEndNoticedTooLateStopsWithOnlyAChangeReport)
{
    controller->start();
    const PomodoroPhaseToken before = controller->phaseToken();
    events.clear();
    // The machine slept: the next firing comes 61 s after the end.
    clock.setNow(1000 + 1500 + 61);
    // Setting the clock fires nothing by itself. The end was due at 2500 and the clock reads 2561
    // when the pending tick runs, so the controller stops instead of starting the rest.
    queue.runPending();
    EXPECT_EQ(controller->state().phase(), PomodoroState::Phase{PomodoroState::Stopped{}});
    // Stopping is a phase change, so the token moves on although no segment end is reported.
    EXPECT_EQ(controller->phaseToken(), before.next());
    EXPECT_FALSE(controller->isTicking());
    EXPECT_EQ(events, QStringList{QStringLiteral("change")});
    EXPECT_EQ(controller->remaining(), 0);
}

TEST_F(PomodoroControllerTest, OnlyPhaseChangesAdvanceTheTokenSoOldNotificationsCannotSkip)
{
    const PomodoroPhaseToken t0 = controller->phaseToken();
    EXPECT_EQ(t0.sequence(), 0);
    controller->start();
    EXPECT_EQ(controller->phaseToken(), t0.next());
    controller->pause();
    controller->resume();
    controller->setStopAfterRest(false);
    EXPECT_FALSE(controller->skip()); // a work segment cannot be skipped
    EXPECT_EQ(controller->phaseToken().sequence(), 1);
    EXPECT_EQ(events.count(QStringLiteral("skipped")), 0);

    run(1500); // into the short rest
    const PomodoroPhaseToken restToken = controller->phaseToken();
    EXPECT_EQ(restToken.sequence(), 2);
    EXPECT_FALSE(controller->skipFromNotification(t0));
    EXPECT_TRUE(controller->skipFromNotification(restToken));
    EXPECT_EQ(controller->state().segment(), Segment::work);
    EXPECT_EQ(events.last(), QStringLiteral("skipped"));
    // The skip itself moved the token from 2 to 3, so the same token no longer matches and a
    // second press cannot cut the new work short.
    EXPECT_FALSE(controller->skipFromNotification(restToken)); // already used
    controller->reset();
    // Count of phase changes: start 1, work end 2, skip 3, reset 4.
    EXPECT_EQ(controller->phaseToken().sequence(), 4);
}

TEST_F(PomodoroControllerTest, SkippingAPausedRestStartsRunningWork)
{
    controller->start();
    run(1500);
    controller->pause();
    EXPECT_FALSE(controller->isTicking());
    EXPECT_TRUE(controller->skip());
    EXPECT_TRUE(controller->isRunning());
    EXPECT_TRUE(controller->isTicking());
    EXPECT_EQ(controller->remaining(), 1500);
}

TEST_F(PomodoroControllerTest, PauseKeepsTheTimeLeftHoweverLongItLasts)
{
    controller->start();
    run(100);
    controller->pause();
    EXPECT_EQ(controller->remaining(), 1400);
    run(86400);
    EXPECT_EQ(controller->remaining(), 1400);
    EXPECT_TRUE(ends.empty());
    controller->resume();
    EXPECT_EQ(controller->remaining(), 1400);
    run(10);
    EXPECT_EQ(controller->remaining(), 1390);
}

TEST_F(PomodoroControllerTest, StartWhileRunningRestartsAFullWorkAndKeepsTheCount)
{
    controller->start();
    // Ten seconds into the short rest, with one work counted. start() drops that rest, begins a
    // full work and keeps the count, so progress towards the long rest is not lost.
    run(1500 + 10);
    EXPECT_EQ(controller->state().worksDoneInSet(), 1);
    const qint64 sequence = controller->phaseToken().sequence();
    controller->start();
    EXPECT_EQ(controller->state().segment(), Segment::work);
    EXPECT_EQ(controller->state().worksDoneInSet(), 1);
    EXPECT_EQ(controller->remaining(), 1500);
    EXPECT_EQ(controller->phaseToken().sequence(), sequence + 1);
}

TEST_F(PomodoroControllerTest, DurationIsClampedStoredAndRefusedWhileRunningOrPaused)
{
    // An out-of-range length is accepted and clamped, so the return value says whether a change
    // was allowed, not whether the number was kept: 30 becomes 60 and 20000 becomes 10800, in the
    // state and in the store.
    EXPECT_TRUE(controller->setDuration(30));
    EXPECT_EQ(controller->state().workDuration(), 60);
    EXPECT_EQ(defaults.doubleValue(PomodoroDurationPreference::durationKey), 60);
    EXPECT_TRUE(controller->setDuration(20000));
    EXPECT_EQ(controller->remaining(), 10800);
    EXPECT_EQ(defaults.doubleValue(PomodoroDurationPreference::durationKey), 10800);
    EXPECT_TRUE(controller->setDuration(2700));
    controller->start();
    EXPECT_FALSE(controller->setDuration(1500));
    controller->pause();
    EXPECT_FALSE(controller->setDuration(1500));
    EXPECT_EQ(defaults.doubleValue(PomodoroDurationPreference::durationKey), 2700);
    EXPECT_EQ(controller->state().workDuration(), 2700);
    // Stopped (an overrun): a new length puts it back to idle with no works done.
    controller->resume();
    // No time passed between start, pause and resume, so the full 2700 s were left and this puts
    // the clock 120 s past the end.
    clock.advance(2700 + 120);
    queue.runPending();
    ASSERT_TRUE(controller->canChangeDuration());
    EXPECT_TRUE(controller->setDuration(900));
    EXPECT_EQ(controller->state(), PomodoroState(900, PomodoroState::Cycle{}));
}

struct StoredRow {
    const char *name;
    QVariant stored;
    double loaded;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoredRow. Without it, failures would show the row's raw bytes instead of its name.
void PrintTo(const StoredRow &row, std::ostream *os) { *os << row.name; }

class PomodoroDurationPreferenceLoad : public ::testing::TestWithParam<StoredRow>
{
};

TEST_P(PomodoroDurationPreferenceLoad, LoadsClampedOrTheDefault)
{
    platform::MemoryDefaultsStore defaults;
    if (GetParam().stored.isValid())
        defaults.setValue(PomodoroDurationPreference::durationKey, GetParam().stored);
    PomodoroDurationPreference preference(defaults);
    EXPECT_EQ(preference.durationSeconds(), GetParam().loaded);
    EXPECT_FALSE(preference.stopAfterRest());
    // Nothing is written at load.
    EXPECT_EQ(defaults.keys().size(), GetParam().stored.isValid() ? 1 : 0);
    if (GetParam().stored.isValid()) {
        // The clamp applies to the loaded value alone: a stored 5 is read as 60 and stays 5 in the
        // store.
        EXPECT_TRUE(platform::DefaultsStore::isSameValue(defaults.value(PomodoroDurationPreference::durationKey),
                                                         GetParam().stored));
    }
}

// Numbers are clamped to the range 60 to 10800 and keep their fraction, while values of another
// type fall back to 1500. The Boolean row shows the difference: taken as the number 1 it would
// load as 60.
INSTANTIATE_TEST_SUITE_P(Stored, PomodoroDurationPreferenceLoad,
                         ::testing::Values(StoredRow{"Absent", QVariant(), 1500},
                                           StoredRow{"FiveSeconds", QVariant(qint64(5)), 60},
                                           StoredRow{"Text", QVariant(QStringLiteral("45 minutes")), 1500},
                                           StoredRow{"Boolean", QVariant(true), 1500},
                                           StoredRow{"FortyFiveMinutes", QVariant(2700.0), 2700},
                                           StoredRow{"UnroundedKept", QVariant(1530.5), 1530.5},
                                           StoredRow{"TooLong", QVariant(qint64(20000)), 10800}));

TEST_F(PomodoroControllerTest, ATestSessionRunsShortSegmentsAndLeavesThePreferenceAlone)
{
    controller->beginTestSession(5, 3);
    EXPECT_EQ(controller->phaseToken().sequence(), 2);
    EXPECT_TRUE(controller->isRunning());
    EXPECT_EQ(controller->remaining(), 5);
    run(5);
    ASSERT_EQ(ends.size(), 1U);
    EXPECT_EQ(ends[0].nowRunning, Segment::shortRest);
    // A 3 s rest is reported as 0 minutes, which is a value and not nullopt: a break does follow.
    EXPECT_EQ(ends[0].breakMinutes, 0);
    run(3);
    EXPECT_EQ(controller->state().segment(), Segment::work);
    EXPECT_EQ(controller->remaining(), 5);
    // 5 s is below the 60 s that setDuration() would clamp to, so it reaches the controller
    // another way and is not stored.
    EXPECT_FALSE(defaults.contains(PomodoroDurationPreference::durationKey));
    EXPECT_EQ(preference.durationSeconds(), 1500);
}

TEST_F(PomodoroControllerTest, RemainingIsRepublishedEachSecondAndObserversHearOnlyChanges)
{
    std::vector<double> heard;
    core::Subscription watch = controller->observeRemaining([&](const double &value) { heard.push_back(value); });
    controller->pause(); // idle: nothing changes
    EXPECT_TRUE(heard.empty());
    controller->start();
    run(3);
    // start() leaves the time left at the idle 1500, so the first value heard is 1499, after one
    // tick.
    EXPECT_EQ(heard, (std::vector<double>{1499, 1498, 1497}));
}

} // namespace
} // namespace ferrick::calendar
