#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace ferrick::platform {

/// The main thread's queue: work posted here runs on the main (GUI) thread in
/// posting order. post() and postAfter() are safe from any thread.
class MainQueue
{
public:
    using TaskId = std::uint64_t;

    virtual ~MainQueue() = default;

    /// Runs `task` on the main thread as soon as the loop gets to it.
    virtual void post(std::function<void()> task) = 0;

    /// Runs `task` on the main thread after `delaySeconds` (negative counts as 0).
    /// Returns an id for cancel(); ids are never 0.
    virtual TaskId postAfter(double delaySeconds, std::function<void()> task) = 0;

    /// Like postAfter(), but the delay is measured on a clock that keeps
    /// counting while the computer sleeps, so a daily task comes due a day
    /// after it was posted even when the machine was suspended meanwhile
    /// (postAfter()'s clock stops during a suspend). Cancelled with cancel().
    virtual TaskId postAfterCountingSleep(double delaySeconds, std::function<void()> task)
    {
        return postAfter(delaySeconds, std::move(task));
    }

    /// Cancels a delayed task that has not started; unknown or finished ids are ignored.
    virtual void cancel(TaskId id) = 0;
};

/// A delayed task that is cancelled when this handle is destroyed or reset.
class ScheduledTask
{
public:
    ScheduledTask() = default;
    ScheduledTask(MainQueue &queue, MainQueue::TaskId id)
        : m_queue(&queue)
        , m_id(id)
    {
    }
    ScheduledTask(ScheduledTask &&other) noexcept
        : m_queue(std::exchange(other.m_queue, nullptr))
        , m_id(std::exchange(other.m_id, 0))
    {
    }
    ScheduledTask &operator=(ScheduledTask &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_queue = std::exchange(other.m_queue, nullptr);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ScheduledTask(const ScheduledTask &) = delete;
    ScheduledTask &operator=(const ScheduledTask &) = delete;
    ~ScheduledTask() { reset(); }

    void reset()
    {
        if (m_queue && m_id)
            m_queue->cancel(m_id);
        m_queue = nullptr;
        m_id = 0;
    }
    bool isScheduled() const { return m_id != 0; }

private:
    MainQueue *m_queue = nullptr;
    MainQueue::TaskId m_id = 0;
};

/// Schedules `task` after `delaySeconds` and returns the cancelling handle.
inline ScheduledTask schedule(MainQueue &queue, double delaySeconds, std::function<void()> task)
{
    return ScheduledTask(queue, queue.postAfter(delaySeconds, std::move(task)));
}

/// As schedule(), on the clock that keeps counting while the computer sleeps.
inline ScheduledTask scheduleCountingSleep(MainQueue &queue, double delaySeconds, std::function<void()> task)
{
    return ScheduledTask(queue, queue.postAfterCountingSleep(delaySeconds, std::move(task)));
}

} // namespace ferrick::platform
