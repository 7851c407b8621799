/*
 * Checks a resolver that polls a condition until it turns true or a time cap is reached, and
 * reports the outcome through a callback. It checks once right away and then once per interval,
 * with the number of later checks fixed beforehand as cap divided by interval. The fixture's
 * manual queue supplies the time, so a test advances it and counts the checks made.
 */
#include "FerrickPermissions/PollingGrantResolver.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ferrick::permissions;
using ferrick::platform::ManualClock;
using ferrick::platform::ManualMainQueue;

namespace {

struct TickRow {
    const char *name;
    double interval;
    double cap;
    long long ticks;
};
void PrintTo(const TickRow &row, std::ostream *out) { *out << row.name; }

class PollingGrantResolverTicks : public ::testing::TestWithParam<TickRow>
{
};

TEST_P(PollingGrantResolverTicks, BoundsTheNumberOfChecks)
{
    ManualClock clock;
    ManualMainQueue queue(clock);
    // maxTicks() leaves out the immediate first check, so a full poll makes one check more than
    // this number.
    EXPECT_EQ(PollingGrantResolver(GetParam().interval, GetParam().cap, queue).maxTicks(), GetParam().ticks);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The quotient is cut off, not rounded: 2 / 0.7 is about 2.86 and gives 2. Zero, negative and NaN
// inputs give 0 ticks. 15 / 1e-300 and an infinite cap are far beyond what a long long can hold,
// so the result has to be limited before it is converted.
INSTANTIATE_TEST_SUITE_P(
    Table, PollingGrantResolverTicks,
    ::testing::Values(TickRow{"HalfSecondForFifteen", 0.5, 15, 30}, TickRow{"HalfSecondForEight", 0.5, 8, 16},
                      TickRow{"TruncatesTowardZero", 0.7, 2, 2}, TickRow{"ZeroInterval", 0, 15, 0},
                      TickRow{"ZeroCap", 0.5, 0, 0}, TickRow{"NegativeInterval", -1, 15, 0},
                      TickRow{"NaNInterval", nan, 15, 0}, TickRow{"NaNCap", 0.5, nan, 0},
                      TickRow{"TinyIntervalIsBounded", 1e-300, 15, PollingGrantResolver::tickLimit},
                      TickRow{"InfiniteCapIsBounded", 0.5, inf, PollingGrantResolver::tickLimit}),
    [](const auto &info) { return std::string(info.param.name); });

class PollingGrantResolverTest : public ::testing::Test
{
protected:
    // Must stay declared before the queue, which is initialised from it.
    ManualClock clock;
    ManualMainQueue queue{clock};
};

TEST_F(PollingGrantResolverTest, ReportsTheGrantAtTheNextCheck)
{
    const PollingGrantResolver resolver(0.5, 15, queue);
    bool granted = false;
    int checks = 0;
    std::optional<bool> result;
    // The returned handle is dropped here and the polling still goes on; it ends early only
    // through cancel().
    resolver.resolve([&] { ++checks; return granted; }, [&](bool value) { result = value; });
    EXPECT_EQ(checks, 1);
    // 6 s at 0.5 s are 12 more checks, 13 with the immediate one. The grant is then seen by the
    // 14th.
    queue.advance(6);
    EXPECT_FALSE(result);
    granted = true;
    queue.advance(0.5);
    EXPECT_EQ(result, true);
    EXPECT_EQ(checks, 14);
}

TEST_F(PollingGrantResolverTest, GivesUpAfterTheCap)
{
    const PollingGrantResolver resolver(0.5, 15, queue);
    int checks = 0;
    std::optional<bool> result;
    resolver.resolve([&] { ++checks; return false; }, [&](bool value) { result = value; });
    // The last tick is due at 15.0 s. At 14.9 s the poll is still open; at 15.1 s it has given up
    // after 30 ticks plus the first check, 31 in all, and leaves nothing queued.
    queue.advance(14.9);
    EXPECT_FALSE(result);
    queue.advance(0.2);
    EXPECT_EQ(result, false);
    EXPECT_EQ(checks, 31);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST_F(PollingGrantResolverTest, AZeroIntervalChecksOnce)
{
    const PollingGrantResolver resolver(0, 15, queue);
    int checks = 0;
    std::optional<bool> result;
    resolver.resolve([&] { ++checks; return false; }, [&](bool value) { result = value; });
    // With 0 ticks the answer arrives during resolve(), without the queue being advanced.
    EXPECT_EQ(result, false);
    EXPECT_EQ(checks, 1);
}

TEST_F(PollingGrantResolverTest, ACancelledPollEndsSilently)
{
    const PollingGrantResolver resolver(0.5, 8, queue);
    bool called = false;
    const auto handle = resolver.resolve([] { return false; }, [&](bool) { called = true; });
    const auto wait = resolver.waitOutCap([&] { called = true; });
    handle.cancel();
    wait.cancel();
    // 10 s is past the 8 s cap, so either callback would have run by now had its handle not been
    // cancelled.
    queue.advance(10);
    EXPECT_FALSE(called);
}

TEST_F(PollingGrantResolverTest, WaitOutCapCallsBackAfterTheCap)
{
    const PollingGrantResolver resolver(0.5, 8, queue);
    bool called = false;
    resolver.waitOutCap([&] { called = true; });
    // The wait lasts the whole cap and takes no condition to check: nothing at 7.9 s, the callback
    // at 8.0 s.
    queue.advance(7.9);
    EXPECT_FALSE(called);
    queue.advance(0.1);
    EXPECT_TRUE(called);
}

} // namespace
