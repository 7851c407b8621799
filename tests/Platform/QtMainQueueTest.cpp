#include "Platform/QtMainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace ferrick::platform;

namespace {

constexpr int deadlineMs = 10'000;

/// Runs the main loop until `loop` is quit or the deadline passes; false on the deadline.
bool runUntilQuit(QEventLoop &loop)
{
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    deadline.start(deadlineMs);
    loop.exec();
    return !timedOut;
}

TEST(QtMainQueueTest, TasksPostedFromAnotherThreadRunOnTheMainThreadInOrder)
{
    QtMainQueue queue;
    QEventLoop loop;
    std::vector<int> order; // touched on the main thread only
    bool allOnMainThread = true;
    QThread *const mainThread = QThread::currentThread();

    std::thread producer([&] {
        for (int i = 0; i < 200; ++i) {
            queue.post([&, i] {
                allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
                order.push_back(i);
            });
        }
        queue.postAfter(0.01, [&] {
            allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
            loop.quit();
        });
    });
    const bool quit = runUntilQuit(loop);
    producer.join();

    ASSERT_TRUE(quit);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnMainThread);
}

TEST(QtMainQueueTest, CancelledDelayedTasksNeverRun)
{
    QtMainQueue queue;
    QEventLoop loop;
    int cancelledRuns = 0;

    const auto onMain = queue.postAfter(0.02, [&] { ++cancelledRuns; });
    const auto fromOtherThread = queue.postAfter(0.02, [&] { ++cancelledRuns; });
    auto handle = schedule(queue, 0.02, [&] { ++cancelledRuns; });
    queue.cancel(onMain);
    std::thread([&] { queue.cancel(fromOtherThread); }).join();
    handle.reset();
    queue.postAfter(0.1, [&] { loop.quit(); });

    ASSERT_TRUE(runUntilQuit(loop));
    EXPECT_EQ(cancelledRuns, 0);
}

TEST(QtMainQueueTest, ADelayedTaskNeverRunsBeforeItsDelay)
{
    QtMainQueue queue;
    QEventLoop loop;
    const auto postedAt = std::chrono::steady_clock::now();
    std::vector<std::pair<double, double>> delayAndElapsed;
    for (const double delay : {0.2, 0.4, 0.8}) {
        queue.postAfter(delay, [&, delay] {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - postedAt;
            delayAndElapsed.emplace_back(delay, elapsed.count());
            if (delayAndElapsed.size() == 3)
                loop.quit();
        });
    }
    ASSERT_TRUE(runUntilQuit(loop));
    for (const auto &[delay, elapsed] : delayAndElapsed)
        EXPECT_GE(elapsed, delay - 0.001) << "the task of " << delay << " s ran early";
}

// The boot-clock timers that daily tasks use: they fire on the main thread in
// order of their delays, and a cancelled one never runs, from either thread.
TEST(QtMainQueueTest, TasksCountingSleepRunOnTheMainThreadAndCancelLikeTheOthers)
{
    QtMainQueue queue;
    QEventLoop loop;
    std::vector<int> order;
    int cancelledRuns = 0;
    QThread *const mainThread = QThread::currentThread();
    bool allOnMainThread = true;

    // Far enough apart that a test thread held up by a busy machine between
    // the two posts still sees the later one due later.
    queue.postAfterCountingSleep(0.3, [&] {
        allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
        order.push_back(2);
        loop.quit();
    });
    queue.postAfterCountingSleep(0, [&] { order.push_back(1); });
    const auto onMain = queue.postAfterCountingSleep(0.01, [&] { ++cancelledRuns; });
    MainQueue::TaskId fromOtherThread = 0;
    std::thread([&] { fromOtherThread = queue.postAfterCountingSleep(0.01, [&] { ++cancelledRuns; }); }).join();
    auto handle = scheduleCountingSleep(queue, 0.01, [&] { ++cancelledRuns; });
    queue.cancel(onMain);
    std::thread([&] { queue.cancel(fromOtherThread); }).join();
    handle.reset();

    ASSERT_TRUE(runUntilQuit(loop));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(allOnMainThread);
    EXPECT_EQ(cancelledRuns, 0);
}

// A worker schedules and at once cancels while the main loop is running, so each
// cancel races with the main thread creating the task's timer. A task whose
// cancel returned well before its due time must never run.
TEST(QtMainQueueTest, CancelFromAnotherThreadRacesSafelyWithTheMainThread)
{
    using namespace std::chrono;
    constexpr int tasks = 500;
    constexpr double delaySeconds = 0.2;
    QtMainQueue queue;
    QEventLoop loop;
    std::vector<std::atomic<bool>> ran(tasks);
    std::vector<bool> cancelledInTime(tasks, false);

    std::thread worker([&] {
        for (int i = 0; i < tasks; ++i) {
            const auto posted = steady_clock::now();
            const auto id = queue.postAfter(delaySeconds, [&, i] { ran[i] = true; });
            queue.cancel(id);
            cancelledInTime[i] = steady_clock::now() - posted < duration<double>(delaySeconds / 2);
        }
        // Due after every task above: when it runs, an uncancelled task would have run.
        queue.postAfter(delaySeconds * 2, [&] { loop.quit(); });
    });
    const bool quit = runUntilQuit(loop);
    worker.join();

    ASSERT_TRUE(quit);
    int checked = 0;
    for (int i = 0; i < tasks; ++i) {
        if (cancelledInTime[i]) {
            ++checked;
            EXPECT_FALSE(ran[i].load()) << "task " << i;
        }
    }
    EXPECT_GT(checked, 0);
}

/// Runs `onDrop` when the task holding it is let go of.
struct DropWatch {
    std::function<void()> onDrop;
    ~DropWatch()
    {
        if (onDrop)
            onDrop();
    }
};

// At quit a command still under way leaves tasks behind whose held objects
// use the queue as they go: a delayed task holding its own handle, one whose
// handle cancels another task, a posted task whose end posts and schedules.
// Destroying the queue drops them all without running any and without
// touching a table it is tearing down.
TEST(QtMainQueueTest, DestroyingItDropsWaitingTasksWhoseHeldObjectsUseTheQueue)
{
    auto queue = std::make_unique<QtMainQueue>();
    int runs = 0;
    int drops = 0;

    auto own = std::make_shared<ScheduledTask>();
    *own = schedule(*queue, 60, [own, &runs] { ++runs; });

    auto other = std::make_shared<ScheduledTask>(schedule(*queue, 60, [&runs] { ++runs; }));
    auto cancelsOther = std::make_shared<DropWatch>();
    cancelsOther->onDrop = [other, &drops] {
        other->reset();
        ++drops;
    };
    queue->postAfter(60, [cancelsOther, &runs] { ++runs; });
    cancelsOther.reset();
    other.reset();

    auto postsAgain = std::make_shared<DropWatch>();
    postsAgain->onDrop = [q = queue.get(), &runs, &drops] {
        q->post([&runs] { ++runs; });
        q->postAfter(0, [&runs] { ++runs; });
        ++drops;
    };
    queue->post([postsAgain, &runs] { ++runs; });
    postsAgain.reset();
    own.reset();

    queue.reset();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(drops, 2);
}

} // namespace
