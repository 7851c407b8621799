#include "FerrickHub/HubHoverOpenScheduling.h"

#include "Platform/MainQueue.h"

namespace ferrick::hub {

TimerHubHoverOpenScheduler::TimerHubHoverOpenScheduler(platform::MainQueue &queue)
    : m_queue(queue)
{
}

TimerHubHoverOpenScheduler::~TimerHubHoverOpenScheduler()
{
    cancel();
}

void TimerHubHoverOpenScheduler::schedule(double seconds, std::function<void()> action)
{
    cancel();
    // The task clears its own id first, so a cancel after it fired is a no-op
    // and the action may schedule again.
    auto id = std::make_shared<std::uint64_t>(0);
    m_task = m_queue.postAfter(seconds, [this, id, action = std::move(action)] {
        if (m_task == *id)
            m_task = 0;
        action();
    });
    *id = m_task;
}

void TimerHubHoverOpenScheduler::cancel()
{
    if (m_task != 0)
        m_queue.cancel(std::exchange(m_task, 0));
}

bool TimerHubHoverOpenScheduler::isPending() const
{
    return m_task != 0;
}

} // namespace ferrick::hub
