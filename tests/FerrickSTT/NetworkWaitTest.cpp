/*
 * Checks how long a retry pauses and what ends that pause early. A caller takes a mark with
 * returns() before an attempt and hands it to waitForRetry, which answers true for another attempt
 * and false for a stop. The longer waits run on their own threads while the test thread changes
 * the network state or the stop flag.
 */
#include "FerrickSTT/NetworkWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace ferrick;
using namespace ferrick::stt;
using namespace std::chrono_literals;
using platform::NetworkReachability;

namespace {

TEST(NetworkWait, PausesDoubleUpToTheLongest)
{
    const NetworkWait::Backoff backoff{1000ms, 30000ms};
    // The first pause doubles with each further failure: 5 failures give 1000 * 2^4 = 16000 ms,
    // and a sixth would give 32000, so it is held to 30000. Doubled without a bound, 60 failures
    // would not fit in 64 bits.
    const std::vector<std::pair<int, std::chrono::milliseconds>> rows{
        {1, 1000ms}, {2, 2000ms}, {3, 4000ms}, {5, 16000ms}, {6, 30000ms}, {60, 30000ms}};
    for (const auto &[failures, pause] : rows)
        EXPECT_EQ(NetworkWait::delay(backoff, failures), pause) << failures << " failures";
}

TEST(NetworkWait, APauseEndsTheWaitUnlessTheNetworkIsKnownToBeOff)
{
    NetworkWait unknown;
    EXPECT_TRUE(unknown.waitForRetry(1ms, unknown.returns(), [] { return false; }));

    // Offline, short pauses go by without an attempt; the network's return ends the wait.
    NetworkWait offline(NetworkReachability::Offline);
    const std::uint64_t before = offline.returns();
    auto waiting = std::async(std::launch::async, [&] { return offline.waitForRetry(1ms, before, [] { return false; }); });
    EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout) << "an attempt while offline";
    offline.networkChanged(NetworkReachability::Online);
    ASSERT_EQ(waiting.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST(NetworkWait, TheNetworksReturnOrAStopEndsALongPause)
{
    // A return while the attempt ran counts too: the mark is taken before it.
    NetworkWait wait(NetworkReachability::Offline);
    const std::uint64_t before = wait.returns();
    wait.networkChanged(NetworkReachability::Online);
    auto back = std::async(std::launch::async, [&] { return wait.waitForRetry(1h, before, [] { return false; }); });
    ASSERT_EQ(back.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(back.get());

    std::atomic<bool> cancelled = false;
    auto stopped = std::async(std::launch::async,
                              [&] { return wait.waitForRetry(1h, wait.returns(), [&] { return cancelled.load(); }); });
    // The flag is set before the poke, so a wait woken by it finds the stop already there.
    cancelled = true;
    wait.poke();
    ASSERT_EQ(stopped.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(stopped.get());
}

} // namespace
