/*
 * Maps pointer positions and the end of the armed phase to panel decisions, and wraps main-queue
 * tasks in handles that can be cancelled.
 */
#include "FerrickDock/DockHoverGate.h"

#include "Platform/MainQueue.h"

namespace ferrick::dock {

DockCursorGate::Decision DockCursorGate::expire()
{
    // A timer that fires after the panel came back or the gate was disabled finds another phase
    // and changes nothing.
    if (m_phase != Phase::armed)
        return Decision::none;
    m_phase = Phase::idle;
    return Decision::disarm;
}

DockCursorGate::Decision DockCursorGate::moved(bool insideHotZone, bool insideArmedIcon) const
{
    switch (m_phase) {
    case Phase::idle:
        return Decision::none;
    case Phase::showing:
        return insideHotZone ? Decision::cancelDismiss : Decision::scheduleDismiss;
    case Phase::armed:
        return insideArmedIcon ? Decision::reshow : Decision::none;
    }
    return Decision::none;
}

namespace {

class MainQueueWork final : public DockHoverDelayWork
{
public:
    MainQueueWork(platform::MainQueue &queue)
        : m_queue(queue)
    {
    }
    void cancel() override
    {
        if (m_id)
            m_queue.cancel(m_id);
        // Id 0 means nothing is left to cancel, so a second cancel() does not reach the queue.
        m_id = 0;
    }
    platform::MainQueue &m_queue;
    platform::MainQueue::TaskId m_id = 0;
};

} // namespace

std::shared_ptr<DockHoverDelayWork> MainQueueHoverDelayScheduling::schedule(double afterSeconds,
                                                                            std::function<void()> work)
{
    auto handle = std::make_shared<MainQueueWork>(m_queue);
    handle->m_id = m_queue.postAfter(afterSeconds, std::move(work));
    return handle;
}

} // namespace ferrick::dock
