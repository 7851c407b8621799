/*
 * Runs a background thread that only waits and posts, while the handler itself runs from the main
 * queue. The thread and stop() share the Loop's cancelled flag under its mutex; m_handler and
 * m_generation are read only inside the posted call, so they need no lock.
 */
#include "FerrickAwake/TimerKeepAwakeTicker.h"

#include "Platform/MainQueue.h"

#include <chrono>

namespace ferrick::awake {

TimerKeepAwakeTicker::TimerKeepAwakeTicker(platform::MainQueue &mainQueue, Sleep sleep)
    : m_mainQueue(mainQueue)
    , m_sleep(std::move(sleep))
    , m_alive(std::make_shared<TimerKeepAwakeTicker *>(this))
{
}

TimerKeepAwakeTicker::~TimerKeepAwakeTicker()
{
    stop();
    // Ticks still queued after the join find this pointer expired and return.
    m_alive.reset();
}

void TimerKeepAwakeTicker::start(double intervalSeconds, std::function<void()> handler)
{
    stop();
    m_handler = std::move(handler);
    m_loop = std::make_unique<Loop>();
    Loop *loop = m_loop.get();
    // Taken after stop() has raised the counter: the first loop gets 1 and a restart gets 2, so a
    // queued tick carrying 1 is dropped.
    const std::int64_t generation = m_generation;
    m_loop->thread = std::thread([this, loop, generation, intervalSeconds, sleep = m_sleep,
                                  alive = std::weak_ptr<TimerKeepAwakeTicker *>(m_alive)] {
        const auto cancelled = [loop] {
            std::lock_guard lock(loop->mutex);
            return loop->cancelled;
        };
        for (;;) {
            if (cancelled())
                return;
            if (sleep) {
                if (!sleep(intervalSeconds))
                    return;
            } else {
                std::unique_lock lock(loop->mutex);
                const auto interval = std::chrono::duration<double>(intervalSeconds);
                // True means cancelled, false means the interval passed. A cancellation set before
                // the wait begins is seen at once.
                if (loop->wake.wait_for(lock, interval, [loop] { return loop->cancelled; }))
                    return;
            }
            if (cancelled())
                return;
            m_mainQueue.post([alive, generation] {
                const auto self = alive.lock();
                if (!self)
                    return;
                TimerKeepAwakeTicker &ticker = **self;
                if (generation == ticker.m_generation && ticker.m_loop && ticker.m_handler)
                    ticker.m_handler();
            });
        }
    });
}

void TimerKeepAwakeTicker::stop()
{
    if (m_loop) {
        {
            // Setting the flag under the mutex keeps the notification from falling between the
            // thread's check and its wait.
            std::lock_guard lock(m_loop->mutex);
            m_loop->cancelled = true;
        }
        m_loop->wake.notify_all();
        // The thread uses the Loop through a plain pointer, so it must have ended before m_loop is
        // reset.
        if (m_loop->thread.joinable())
            m_loop->thread.join();
        m_loop.reset();
    }
    m_handler = nullptr;
    ++m_generation;
}

} // namespace ferrick::awake
