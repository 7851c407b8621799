/*
 * Provides the waiting and stopping parts of a clean-up run: an interruptible sleep, the real
 * clock, and a cancel that fires its handler at most once. Both flags are guarded by a mutex and
 * stay set, so an interrupt before the wait, or a cancel before setHandler, still counts.
 */
#include "FerrickSTT/TranscriptCleanup.h"

#include <chrono>
#include <ctime>

namespace ferrick::stt {

void CleanupInterrupt::interrupt()
{
    {
        // Set under the lock, so a waiter cannot miss it between testing the flag and going to
        // sleep.
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_condition.notify_all();
}

bool CleanupInterrupt::isInterrupted() const
{
    std::lock_guard lock(m_mutex);
    return m_interrupted;
}

void CleanupInterrupt::waitFor(double seconds)
{
    std::unique_lock lock(m_mutex);
    m_condition.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_interrupted; });
}

void CleanupInterrupt::wait()
{
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [this] { return m_interrupted; });
}

CleanupTimer CleanupTimer::real()
{
    return {[] {
                timespec ts{};
                ::clock_gettime(CLOCK_BOOTTIME, &ts);
                return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
            },
            [](double seconds, CleanupInterrupt &interrupt) { interrupt.waitFor(seconds); }};
}

void CleanupCancellation::cancel()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        handler = std::move(m_handler);
    }
    // Called after the lock is released, so the handler may call isCancelled() without a deadlock.
    if (handler)
        handler();
}

bool CleanupCancellation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool CleanupCancellation::setHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return false;
    m_handler = std::move(handler);
    return true;
}

} // namespace ferrick::stt
