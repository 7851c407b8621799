#pragma once

#include "Platform/MainQueue.h"

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ferrick::platform {

class ManualClock;

/// A MainQueue for tests, driven by hand against a ManualClock.
///
/// Every task gets a due time: post() the clock's current time, postAfter() the
/// current time plus the delay. Tasks run, on the thread that drives the queue,
/// in order of due time and, for equal times, posting order.
///
/// Tasks posted while runPending() or advance() is running DO run in the same
/// call when they are due (a post() always is), like an event loop that settles
/// before returning; a task that keeps re-posting itself is reported with
/// qFatal after a million runs instead of looping for ever.
/// post(), postAfter() and cancel() are safe from any thread, and from the
/// destructor of a task's captures (a dropped task may own an object that
/// cancels its own timers as it goes).
class ManualMainQueue final : public MainQueue
{
public:
    explicit ManualMainQueue(ManualClock &clock);
    ~ManualMainQueue() override;
    ManualMainQueue(const ManualMainQueue &) = delete;
    ManualMainQueue &operator=(const ManualMainQueue &) = delete;

    void post(std::function<void()> task) override;
    TaskId postAfter(double delaySeconds, std::function<void()> task) override;
    /// Due by the same clock as postAfter(); remembered, for countsSleep().
    TaskId postAfterCountingSleep(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId id) override;

    /// Waiting tasks posted on the clock that counts while the computer sleeps.
    int pendingCountingSleepCount() const;

    /// Runs every task due at the clock's current time, including those the
    /// running tasks post. Returns the number of tasks run.
    int runPending();

    /// Moves the clock forward by `seconds` (negative counts as 0), stopping at
    /// each delayed task's due time to run it with the clock showing that time.
    /// Returns the number of tasks run.
    int advance(double seconds);

    /// Tasks waiting to run, delayed ones included; cancelled ones excluded.
    int pendingCount() const;

    /// The due time of the next waiting task, if any.
    std::optional<double> nextDueTime() const;

private:
    using Key = std::pair<double, TaskId>;
    TaskId enqueue(double due, std::function<void()> task);
    std::optional<std::function<void()>> takeDue(double limit);

    ManualClock &m_clock;
    mutable std::mutex m_mutex;
    TaskId m_nextId = 1;
    std::map<Key, std::function<void()>> m_tasks;
    std::unordered_map<TaskId, double> m_dueById;
    std::unordered_set<TaskId> m_countingSleep;
};

} // namespace ferrick::platform
