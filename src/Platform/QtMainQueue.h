#pragma once

#include "Platform/MainQueue.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

class QObject;
class QTimer;

namespace ferrick::platform {

/// The live MainQueue on Qt's event loop: tasks run on the thread of the
/// QCoreApplication, in posting order for post().
///
/// post() and postAfter() are safe from any thread. Delayed tasks are QTimers
/// owned by the main thread (a postAfter() from another thread starts its timer
/// once the main loop gets to it). cancel() is safe from any thread: once it has
/// returned, the task does not start (a task already running finishes).
///
/// Create and destroy it on the main thread after the QCoreApplication exists;
/// tasks still waiting when it is destroyed are dropped without running. A
/// task is always let go of outside the queue's tables and lock, so what it
/// holds may use the queue as it goes (a handle that cancels its own task, a
/// post): while the queue is being destroyed such a call does nothing, and a
/// task posted then is dropped at once.
/// Delays longer than about 24 days are shortened to that.
class QtMainQueue final : public MainQueue
{
public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue &) = delete;
    QtMainQueue &operator=(const QtMainQueue &) = delete;

    void post(std::function<void()> task) override;
    TaskId postAfter(double delaySeconds, std::function<void()> task) override;
    /// A timer file descriptor on the boot clock (CLOCK_BOOTTIME), watched on
    /// the main loop; where the kernel has none, a plain timer.
    TaskId postAfterCountingSleep(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId id) override;

private:
    enum class TimerClock { Monotonic, CountingSleep };
    TaskId enqueueDelayed(double delaySeconds, TimerClock clock, std::function<void()> task);
    bool isMainThread() const;
    void startTimer(TaskId id, std::chrono::milliseconds delay, TimerClock clock);
    void fire(TaskId id);
    void dropTimer(TaskId id);

    std::unique_ptr<QObject> m_context; // lives on the main thread; owns the timers
    std::atomic<TaskId> m_nextId{1};
    std::atomic<bool> m_closing{false};

    std::mutex m_mutex;
    std::unordered_map<TaskId, std::function<void()>> m_delayed; // guarded by m_mutex

    std::unordered_map<TaskId, QObject *> m_timers; // main thread only; QTimer or a boot-clock timer
};

} // namespace ferrick::platform
