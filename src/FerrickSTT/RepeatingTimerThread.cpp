/*
 * Runs a callback at a steady rate on its own thread, waiting on a condition variable so that the
 * destructor can cut the wait short.
 */
#include "FerrickSTT/RepeatingTimerThread.h"

#include <chrono>

namespace ferrick::stt {

RepeatingTimerThread::RepeatingTimerThread(double intervalSeconds, std::function<void()> tick)
{
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(intervalSeconds));
    m_thread = std::thread([this, interval, tick = std::move(tick)] {
        std::unique_lock lock(m_mutex);
        auto next = std::chrono::steady_clock::now() + interval;
        while (!m_stopping) {
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                break;
            // Counted from the previous deadline, so the time `tick` takes adds no drift.
            next += interval;
            // Unlocked so that the destructor can set the flag during a tick.
            lock.unlock();
            tick();
            lock.lock();
        }
    });
}

RepeatingTimerThread::~RepeatingTimerThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

} // namespace ferrick::stt
