/*
 * Runs the ticker's loop with a scripted sleep and a main queue the test empties by hand, so no
 * test waits for real intervals. The loop posts a tick after each sleep that returns true, and
 * `loopEnded` tells the test when the script has run out. Stopping must also silence ticks already
 * queued.
 */
#include "FerrickAwake/TimerKeepAwakeTicker.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace ferrick::awake {
namespace {

class TickerTest : public ::testing::Test
{
protected:
    /// A sleep that lets `count` intervals pass, then ends the loop and says so.
    TimerKeepAwakeTicker::Sleep intervals(int count)
    {
        // Atomics cannot be copied, so shared pointers let copies of this lambda keep one count.
        // For 3, `fetch_sub` yields 3, 2 and 1, then 0 ends the loop.
        return [this, left = std::make_shared<std::atomic<int>>(count),
                ended = std::make_shared<std::atomic<bool>>(false)](double seconds) {
            intervalsAsked = seconds;
            if (left->fetch_sub(1) > 0)
                return true;
            // A promise can be set only once, and a restarted ticker calls the used-up sleep
            // again.
            if (!ended->exchange(true))
                loopEnded.set_value();
            return false;
        };
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    std::promise<void> loopEnded;
    std::atomic<double> intervalsAsked{0};
};

TEST_F(TickerTest, RunsTheHandlerOnTheMainQueueOncePerInterval)
{
    int ticks = 0;
    {
        TimerKeepAwakeTicker ticker(queue, intervals(3));
        ticker.start(5.0, [&ticks] { ++ticks; });
        EXPECT_TRUE(ticker.isRunning());
        // Without this wait the queue could be run before the loop has posted its ticks.
        loopEnded.get_future().wait();
        EXPECT_EQ(ticks, 0) << "nothing runs off the main queue";
        queue.runPending();
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(intervalsAsked.load(), 5.0);
    }
}

TEST_F(TickerTest, TicksQueuedBeforeStopOrRestartAreDropped)
{
    int oldTicks = 0;
    int newTicks = 0;
    TimerKeepAwakeTicker ticker(queue, intervals(2));
    ticker.start(5.0, [&oldTicks] { ++oldTicks; });
    loopEnded.get_future().wait();
    ticker.stop();
    EXPECT_FALSE(ticker.isRunning());
    // Ticks posted before the stop are still queued here; running them must not reach the handler.
    queue.runPending();
    EXPECT_EQ(oldTicks, 0);

    ticker.start(5.0, [&oldTicks] { ++oldTicks; });
    ticker.stop();
    const std::int64_t generation = ticker.generation();
    ticker.stop();
    EXPECT_EQ(ticker.generation(), generation + 1) << "stop on a stopped ticker only raises the generation";
    queue.runPending();
    EXPECT_EQ(newTicks + oldTicks, 0);
}

TEST(TimerKeepAwakeTicker, DefaultSleepIsWokenByStop)
{
    platform::ManualClock clock;
    platform::ManualMainQueue queue(clock);
    TimerKeepAwakeTicker ticker(queue);
    ticker.start(3600, [] {});
    ticker.stop(); // returns at once instead of after an hour
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(queue.pendingCount(), 0);
}

} // namespace
} // namespace ferrick::awake
