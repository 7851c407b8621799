/*
 * Tasks wait in a map ordered by due time and then by id, so its first entry is the next to run. A
 * second map gives the due time for an id, which cancel() needs to rebuild the key. One mutex
 * guards both maps and the set of sleep-counting ids. Tasks run and are destroyed outside that
 * lock, because they may call back into the queue and the mutex is not recursive.
 */
#include "Platform/fake/ManualMainQueue.h"

#include "Platform/fake/ManualClock.h"

#include <QtGlobal>

namespace ferrick::platform {

namespace {
constexpr int maxTasksPerRun = 1'000'000;
}

ManualMainQueue::ManualMainQueue(ManualClock &clock)
    : m_clock(clock)
{
}

ManualMainQueue::~ManualMainQueue()
{
    // The waiting tasks go while the queue is still whole: their captures may
    // call cancel() as they are destroyed.
    std::map<Key, std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
        m_dueById.clear();
        m_countingSleep.clear();
    }
}

MainQueue::TaskId ManualMainQueue::enqueue(double due, std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    const TaskId id = m_nextId++;
    // An empty task uses up an id but is not stored, so cancelling that id does nothing.
    if (task) {
        m_tasks.emplace(Key{due, id}, std::move(task));
        m_dueById.emplace(id, due);
    }
    return id;
}

void ManualMainQueue::post(std::function<void()> task)
{
    enqueue(m_clock.now(), std::move(task));
}

MainQueue::TaskId ManualMainQueue::postAfter(double delaySeconds, std::function<void()> task)
{
    // Written so that a NaN delay also becomes 0; a NaN due time would break the ordering of the
    // map.
    const double delay = delaySeconds > 0 ? delaySeconds : 0.0;
    return enqueue(m_clock.now() + delay, std::move(task));
}

MainQueue::TaskId ManualMainQueue::postAfterCountingSleep(double delaySeconds, std::function<void()> task)
{
    const TaskId id = postAfter(delaySeconds, std::move(task));
    std::lock_guard lock(m_mutex);
    // The lock was released after postAfter(), so the task may already have run or been cancelled.
    // Recording its id then would leave an entry that nothing removes.
    if (m_dueById.contains(id))
        m_countingSleep.insert(id);
    return id;
}

int ManualMainQueue::pendingCountingSleepCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_countingSleep.size());
}

void ManualMainQueue::cancel(TaskId id)
{
    decltype(m_tasks)::node_type dropped;
    {
        std::lock_guard lock(m_mutex);
        m_countingSleep.erase(id);
        auto node = m_dueById.extract(id);
        if (!node.empty())
            dropped = m_tasks.extract(Key{node.mapped(), id});
    }
    // Destroyed unlocked: the task's captures may cancel further tasks.
}

std::optional<std::function<void()>> ManualMainQueue::takeDue(double limit)
{
    std::lock_guard lock(m_mutex);
    if (m_tasks.empty() || m_tasks.begin()->first.first > limit)
        return std::nullopt;
    auto node = m_tasks.extract(m_tasks.begin());
    m_dueById.erase(node.key().second);
    m_countingSleep.erase(node.key().second);
    return std::move(node.mapped());
}

int ManualMainQueue::runPending()
{
    int ran = 0;
    while (auto task = takeDue(m_clock.now())) {
        (*task)();
        if (++ran >= maxTasksPerRun)
            qFatal("ManualMainQueue: a task keeps posting new tasks; giving up after %d runs", ran);
    }
    return ran;
}

int ManualMainQueue::advance(double seconds)
{
    const double target = m_clock.now() + (seconds > 0 ? seconds : 0.0);
    int ran = 0;
    // With the clock at 10 and tasks due at 12 and 15, advance(3) has the target 13: it sets the
    // clock to 12, runs the first task, stops at the second and ends at 13. If the first task
    // posts another with a delay of 0.5, that one is due at 12.5 and runs in the same call.
    while (auto due = nextDueTime()) {
        if (*due > target)
            break;
        // A task that is already overdue runs without turning the clock back.
        if (*due > m_clock.now())
            m_clock.setNow(*due);
        ran += runPending();
    }
    if (m_clock.now() < target)
        m_clock.setNow(target);
    return ran + runPending();
}

int ManualMainQueue::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_tasks.size());
}

std::optional<double> ManualMainQueue::nextDueTime() const
{
    std::lock_guard lock(m_mutex);
    if (m_tasks.empty())
        return std::nullopt;
    return m_tasks.begin()->first.first;
}

} // namespace ferrick::platform
