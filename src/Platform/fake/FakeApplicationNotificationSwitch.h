/*
 * Reports a settable on/off state through a callback posted to the main queue, so the answer
 * arrives when that queue runs the task.
 */
#pragma once

#include "Platform/ApplicationNotificationSwitch.h"
#include "Platform/MainQueue.h"

namespace ferrick::platform {

/// A desktop switch the test sets; answers through the main queue.
class FakeApplicationNotificationSwitch final : public ApplicationNotificationSwitch
{
public:
    explicit FakeApplicationNotificationSwitch(MainQueue &queue)
        : m_queue(queue)
    {
    }

    void setEnabled(bool enabled) { m_enabled = enabled; }
    int reads() const { return m_reads; }

    void isEnabled(std::function<void(bool enabled)> completion) override
    {
        ++m_reads;
        // Captures the flag's value now: if it is true and setEnabled(false) follows before the
        // queue runs, this request still answers true.
        m_queue.post([completion = std::move(completion), enabled = m_enabled] { completion(enabled); });
    }

private:
    MainQueue &m_queue;
    bool m_enabled = true;
    int m_reads = 0;
};

} // namespace ferrick::platform
