#pragma once

#include "Platform/NetworkConnectivity.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ferrick::stt {

/// Where transfers that could not reach their server wait for the network:
/// shared by every transfer of a factory, told of the network's changes on
/// the main thread, waited on by the transfers' own threads. Thread-safe.
class NetworkWait final
{
public:
    /// The pause before the next attempt: `first` after the first failure,
    /// doubling after each further one, never longer than `longest`.
    struct Backoff {
        std::chrono::milliseconds first{1000};
        std::chrono::milliseconds longest{30000};
    };
    static std::chrono::milliseconds delay(const Backoff &backoff, int failures);

    explicit NetworkWait(platform::NetworkReachability reachability = platform::NetworkReachability::Unknown);

    /// The network's new state; a return to Online ends every wait at once.
    void networkChanged(platform::NetworkReachability reachability);
    /// Wakes every waiter to look at its `stop` again (a transfer was cancelled).
    void poke();
    /// How often the network has come back so far; taken before an attempt,
    /// so that a return during the attempt still ends the wait after it.
    std::uint64_t returns();

    /// Blocks until the next attempt is due: `pause` has passed and the
    /// network is not known to be offline (while it is, the wait goes on in
    /// further pauses), or the network has come back since `returnsBefore`;
    /// or until `stop` holds. Returns false when `stop` ended it.
    bool waitForRetry(std::chrono::milliseconds pause, std::uint64_t returnsBefore, const std::function<bool()> &stop);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    platform::NetworkReachability m_reachability;
    std::uint64_t m_returns = 0;
};

} // namespace ferrick::stt
