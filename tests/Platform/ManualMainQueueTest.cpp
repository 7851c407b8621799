/*
 * Exercises a main queue that is driven by hand: posted work waits until a test calls runPending
 * or advance, and the queue takes its time from a clock the test controls. Tasks made by the
 * fixture log their name with the seconds since the start, so a single list comparison checks both
 * order and timing. The later tests turn to cancellation, including tasks whose captured objects
 * call back into the queue while they are being dropped.
 */
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/ScheduleAt.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <memory>

using namespace ferrick::platform;

namespace {

class ManualMainQueueTest : public ::testing::Test
{
protected:
    // Must stay declared before the queue, which is built from it: members are constructed in
    // declaration order.
    ManualClock clock{100.0};
    ManualMainQueue queue{clock};
    QStringList ran;

    std::function<void()> record(const QString &name)
    {
        // The clock is read when the task runs, not when record() is called. A task run at 101.0
        // logs "one@1".
        return [this, name] { ran.append(QStringLiteral("%1@%2").arg(name).arg(clock.now() - 100.0)); };
    }
};

TEST_F(ManualMainQueueTest, ATaskAtATimeWaitsOutATimerThatFiresEarlyByItsClock)
{
    // The task judges by a clock of its own, which reads 80 ms short when the
    // queue's timer fires: the timer fired early by that clock.
    double taskClock = 0;
    const std::function<double()> now = [&] { return taskClock; };
    ScheduledTask handle;
    scheduleAt(handle, queue, now, 1.5, record(QStringLiteral("due")));
    taskClock = 1.42;
    // The queue reaches 1.5 while the task's clock reads 1.42, so the task has to be armed again
    // for the missing 0.08 s. The second advance takes the queue to 1.58, which is the time
    // logged.
    queue.advance(1.5);
    EXPECT_TRUE(ran.isEmpty()) << "the task ran before its clock reached the deadline";
    taskClock = 1.5;
    queue.advance(0.08);
    EXPECT_EQ(ran, QStringList{QStringLiteral("due@1.58")});

    // Resetting the handle cancels the step waiting then, the re-armed one too.
    ran.clear();
    taskClock = 0;
    scheduleAt(handle, queue, now, 1.0, record(QStringLiteral("cancelled")));
    taskClock = 0.9;
    queue.advance(1.0); // fired early, armed again
    handle.reset();
    taskClock = 2.0;
    queue.advance(1.0);
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(ManualMainQueueTest, RunPendingRunsPostsInOrderIncludingThoseTasksPost)
{
    queue.post([this] {
        ran.append(QStringLiteral("a"));
        queue.post([this] { ran.append(QStringLiteral("c")); });
    });
    queue.post([this] { ran.append(QStringLiteral("b")); });
    queue.postAfter(1.0, [this] { ran.append(QStringLiteral("later")); });

    // These are "a", "b" and "later"; "c" is not posted until "a" runs.
    EXPECT_EQ(queue.pendingCount(), 3);
    EXPECT_EQ(queue.runPending(), 3);
    EXPECT_EQ(ran, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(queue.pendingCount(), 1); // the delayed task waits for its time
    EXPECT_EQ(clock.now(), 100.0);
}

TEST_F(ManualMainQueueTest, AdvanceRunsDelayedTasksInTimeOrderWithTheClockAtTheirDueTime)
{
    queue.postAfter(5.0, record("five"));
    queue.postAfter(1.0, [this] {
        record("one")();
        queue.postAfter(2.0, record("three"));
        queue.post(record("one-post"));
    });
    queue.postAfter(1.0, record("one-b"));
    queue.postAfter(-3.0, record("negative"));
    queue.postAfter(10.0, record("ten"));

    // The six include "three" and "one-post", which were queued by a task during this same call.
    EXPECT_EQ(queue.advance(6.0), 6);
    // A negative delay counts as due now. "one-b" precedes "one-post" because it was queued first
    // for the same time, and "three" is due at 1 + 2, since its delay starts from the clock as the
    // posting task sees it.
    EXPECT_EQ(ran, (QStringList{"negative@0", "one@1", "one-b@1", "one-post@1", "three@3", "five@5"}));
    // The clock ends at the full 6 s, not at the last task's due time of 105.
    EXPECT_EQ(clock.now(), 106.0);
    EXPECT_EQ(queue.pendingCount(), 1);
    EXPECT_EQ(queue.nextDueTime(), 110.0);
}

TEST_F(ManualMainQueueTest, CancelledTasksNeverRun)
{
    const auto cancelled = queue.postAfter(1.0, record("cancelled"));
    queue.postAfter(2.0, record("kept"));
    auto handle = schedule(queue, 1.5, record("handle"));
    queue.cancel(cancelled);
    queue.cancel(9999); // unknown ids are ignored
    handle.reset();
    EXPECT_EQ(queue.pendingCount(), 1);

    queue.advance(3.0);
    EXPECT_EQ(ran, (QStringList{"kept@2"}));

    // Cancelling a task that already ran changes nothing.
    const auto done = queue.postAfter(0.0, record("done"));
    queue.runPending();
    queue.cancel(done);
    EXPECT_EQ(ran.size(), 2);
}

TEST_F(ManualMainQueueTest, RunPendingRunsDelayedTasksMadeDueByMovingTheClockDirectly)
{
    queue.postAfter(4.0, record("due"));
    // Moving the clock runs nothing by itself; the task waits for the next runPending.
    clock.setNow(104.0);
    EXPECT_EQ(queue.runPending(), 1);
    EXPECT_EQ(ran, (QStringList{"due@4"}));
}

/// Cancels a task of its queue when destroyed, as an object owned by a task's
/// capture cancels its own timers on the way out.
struct CancelsOnDestruction {
    ManualMainQueue &queue;
    MainQueue::TaskId other;
    ~CancelsOnDestruction() { queue.cancel(other); }
};

TEST(ManualMainQueueDropping, ATaskWhoseCapturesCancelAnotherMayBeDroppedByCancelOrByTheQueueGoing)
{
    // Both passes share this clock, so the second starts at 5. That is harmless because postAfter
    // delays count from the current time.
    ManualClock clock{0.0};
    for (const bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancel" : "queue destroyed");
        bool otherRan = false;
        {
            // The inner scope ends the queue before otherRan is checked; in the second pass that
            // destruction is what drops the tasks.
            ManualMainQueue queue{clock};
            const auto other = queue.postAfter(2, [&] { otherRan = true; });
            auto owner = std::make_shared<CancelsOnDestruction>(CancelsOnDestruction{queue, other});
            const auto holder = queue.postAfter(1, [owner] {});
            // Leaves the queued task's capture as the owner, so the destructor runs, and calls
            // cancel, while the queue is dropping that task.
            owner.reset();
            if (byCancel) {
                queue.cancel(holder);
                EXPECT_EQ(queue.pendingCount(), 0);
                queue.advance(5);
            }
        }
        EXPECT_FALSE(otherRan);
    }
}

} // namespace
