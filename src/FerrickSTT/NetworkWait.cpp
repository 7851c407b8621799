/*
 * Paces retries after failed attempts: pauses double up to a limit, and a returning network ends
 * them early. A caller reads returns() before an attempt and hands the number to waitForRetry, so
 * a return during the attempt still counts. One mutex guards the reachability and that counter.
 */
#include "FerrickSTT/NetworkWait.h"

#include <algorithm>

namespace ferrick::stt {

std::chrono::milliseconds NetworkWait::delay(const Backoff &backoff, int failures)
{
    std::chrono::milliseconds pause = backoff.first;
    // With first 2 s and longest 30 s, one failure gives 2 s, two give 4 s, and five reach 32 s,
    // cut to 30 s.
    for (int i = 1; i < failures && pause < backoff.longest; ++i)
        pause *= 2;
    return std::min(pause, backoff.longest);
}

NetworkWait::NetworkWait(platform::NetworkReachability reachability)
    : m_reachability(reachability)
{
}

void NetworkWait::networkChanged(platform::NetworkReachability reachability)
{
    {
        std::lock_guard lock(m_mutex);
        // Only a change to Online counts; a repeated Online report does not.
        if (reachability == platform::NetworkReachability::Online
            && m_reachability != platform::NetworkReachability::Online)
            ++m_returns;
        m_reachability = reachability;
    }
    m_changed.notify_all();
}

void NetworkWait::poke()
{
    {
        // Taken so that a waiter between its stop check and its sleep is not missed.
        std::lock_guard lock(m_mutex);
    }
    m_changed.notify_all();
}

std::uint64_t NetworkWait::returns()
{
    std::lock_guard lock(m_mutex);
    return m_returns;
}

bool NetworkWait::waitForRetry(std::chrono::milliseconds pause, std::uint64_t returnsBefore,
                               const std::function<bool()> &stop)
{
    std::unique_lock lock(m_mutex);
    auto due = std::chrono::steady_clock::now() + pause;
    // `stop` runs with the mutex held, so it must not call back into this object.
    while (!stop()) {
        if (m_returns != returnsBefore)
            return true;
        if (std::chrono::steady_clock::now() >= due) {
            if (m_reachability != platform::NetworkReachability::Offline)
                return true;
            // Still offline when the pause ends: wait another full pause instead of retrying.
            due = std::chrono::steady_clock::now() + pause;
        }
        m_changed.wait_until(lock, due);
    }
    return false;
}

} // namespace ferrick::stt
