/*
 * Polls by chaining delayed tasks on the main queue. resolve() packs its arguments into one shared
 * Poll and runs the first tick directly; each tick then finishes or posts the next. A Handle
 * shares a flag with the pending task, so cancelling leaves the task queued but makes it do
 * nothing.
 */
#include "FerrickPermissions/PollingGrantResolver.h"

#include "Platform/MainQueue.h"

#include <cmath>

namespace ferrick::permissions {

void PollingGrantResolver::Handle::cancel() const
{
    *m_cancelled = true;
}

bool PollingGrantResolver::Handle::isCancelled() const
{
    return *m_cancelled;
}

PollingGrantResolver::PollingGrantResolver(double intervalSeconds, double capSeconds, platform::MainQueue &queue)
    : m_interval(intervalSeconds)
    , m_cap(capSeconds)
    , m_queue(queue)
{
}

long long PollingGrantResolver::maxTicks() const
{
    // `!(x > 0)` also catches not-a-number.
    if (!(m_interval > 0) || !(m_cap > 0))
        return 0;
    const double ticks = std::trunc(m_cap / m_interval);
    // Also catches an infinite or not-a-number quotient, which must not reach the cast. An
    // interval of 0.5 and a cap of 10 give 20.
    if (!(ticks < double(tickLimit)))
        return tickLimit;
    return static_cast<long long>(ticks);
}

namespace {

struct Poll {
    std::function<bool()> predicate;
    std::function<void(bool)> completion;
    std::shared_ptr<bool> cancelled;
    // Checks still allowed after the current one.
    long long remaining = 0;
    double interval = 0;
    platform::MainQueue *queue = nullptr;
};

// The predicate is asked before the count is looked at, so a grant seen on the last check still
// succeeds.
void tick(const std::shared_ptr<Poll> &poll)
{
    if (*poll->cancelled)
        return;
    if (poll->predicate()) {
        poll->completion(true);
        return;
    }
    if (poll->remaining <= 0) {
        poll->completion(false);
        return;
    }
    --poll->remaining;
    // The captured pointer keeps the Poll alive between ticks, even if the resolver is gone; the
    // queue must outlive it.
    poll->queue->postAfter(poll->interval, [poll] { tick(poll); });
}

} // namespace

PollingGrantResolver::Handle PollingGrantResolver::resolve(std::function<bool()> predicate,
                                                           std::function<void(bool)> completion) const
{
    Handle handle;
    auto poll = std::make_shared<Poll>();
    poll->predicate = std::move(predicate);
    poll->completion = std::move(completion);
    poll->cancelled = handle.m_cancelled;
    poll->remaining = maxTicks();
    poll->interval = m_interval;
    poll->queue = &m_queue;
    // Runs inside this call, so the completion can fire before the caller has the handle.
    tick(poll);
    return handle;
}

PollingGrantResolver::Handle PollingGrantResolver::waitOutCap(std::function<void()> completion) const
{
    Handle handle;
    // A negative or not-a-number cap becomes a delay of 0.
    m_queue.postAfter(std::max(0.0, m_cap), [cancelled = handle.m_cancelled, completion = std::move(completion)] {
        if (!*cancelled)
            completion();
    });
    return handle;
}

} // namespace ferrick::permissions
