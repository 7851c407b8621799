/*
 * Checks the timer behind the welcome's polling without real waiting: the test moves a manual
 * clock forward and the queue runs what has come due. A poller hands out a handle that keeps the
 * ticks going, and cancelling or dropping it must end them and leave nothing in the queue.
 */
#include "FerrickWelcome/WelcomePolling.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace ferrick::welcome;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;

namespace {

// The order of the members matters: the queue is built on the clock and the poller on the queue.
struct LivePoller : testing::Test {
    ManualClock clock;
    ManualMainQueue queue {clock};
    LiveWelcomePoller poller {queue};
    std::vector<double> ticks;
};

TEST_F(LivePoller, TicksOneIntervalAfterStartAndThenEveryInterval)
{
    auto handle = poller.every(0.5, [&] { ticks.push_back(clock.now()); });
    queue.runPending();
    EXPECT_TRUE(ticks.empty());
    // 1.6 seconds hold three intervals of 0.5; the fourth would be due at 2.0.
    queue.advance(1.6);
    EXPECT_EQ(ticks, (std::vector<double> {0.5, 1.0, 1.5}));
}

TEST_F(LivePoller, CancelBeforeTheFirstTickOrDroppingTheHandleStopsIt)
{
    auto cancelled = poller.every(0.5, [&] { ticks.push_back(1); });
    cancelled->cancel();
    cancelled->cancel(); // a second cancel does nothing
    auto dropped = poller.every(0.5, [&] { ticks.push_back(2); });
    dropped.reset();
    queue.advance(3);
    EXPECT_TRUE(ticks.empty());
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(LivePoller, ATickThatCancelsItsOwnHandleIsTheLast)
{
    // Declared before the call so that the callback can reach and reset the very handle that
    // every() returns.
    std::unique_ptr<WelcomePollHandle> handle;
    handle = poller.every(0.5, [&] {
        ticks.push_back(clock.now());
        handle.reset(); // the owner drops the handle from inside its own tick
        // The callback and what it captured must outlive the handle until the tick returns, or
        // this line would use destroyed data.
        ticks.push_back(-1); // the tick still runs to its end
    });
    queue.advance(3);
    EXPECT_EQ(ticks, (std::vector<double> {0.5, -1}));
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(LivePoller, TheNextIntervalStartsAfterTheTickReturned)
{
    // A tick that takes 0.2 s: ticks start 0.7 s apart, missed time is not made up.
    auto handle = poller.every(0.5, [&] {
        ticks.push_back(clock.now());
        clock.advance(0.2);
    });
    // Ticks run from 0.5 to 0.7, 1.2 to 1.4 and 1.9 to 2.1, so 2.2 seconds are enough for three.
    queue.advance(2.2);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_DOUBLE_EQ(ticks[0], 0.5);
    EXPECT_DOUBLE_EQ(ticks[1], 1.2);
    EXPECT_DOUBLE_EQ(ticks[2], 1.9);
}

TEST(InertPoller, NeverTicks)
{
    InertWelcomePoller poller;
    bool ticked = false;
    auto handle = poller.every(0.5, [&] { ticked = true; });
    ASSERT_NE(handle, nullptr);
    handle->cancel();
    EXPECT_FALSE(ticked);
}

} // namespace
