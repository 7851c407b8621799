#include "FerrickApp/dictation/DictationHandOffQueue.h"

namespace ferrick::app {

DictationHandOffQueue::DictationHandOffQueue(platform::MainQueue &mainQueue, double stallSeconds)
    : m_mainQueue(mainQueue)
    , m_stallSeconds(stallSeconds)
    , m_alive(std::make_shared<DictationHandOffQueue *>(this))
{
}

DictationHandOffQueue::~DictationHandOffQueue() = default;

void DictationHandOffQueue::enqueue(Job job)
{
    if (!job)
        return;
    m_waiting.push_back(std::move(job));
    if (!isBusy())
        startNext();
}

void DictationHandOffQueue::startNext()
{
    // A job that finishes synchronously starts the next one from inside
    // finish(); the loop keeps that from nesting once per queued job.
    if (m_starting)
        return;
    m_starting = true;
    while (!isBusy() && !m_waiting.empty()) {
        Job job = std::move(m_waiting.front());
        m_waiting.pop_front();
        const std::uint64_t ticket = m_nextTicket++;
        m_running = ticket;
        const std::weak_ptr<DictationHandOffQueue *> alive = m_alive;
        m_stallTimer = platform::schedule(m_mainQueue, m_stallSeconds, [alive, ticket] {
            if (const auto self = alive.lock()) {
                if ((*self)->m_running != ticket)
                    return;
                if ((*self)->m_onStall)
                    (*self)->m_onStall();
                (*self)->finish(ticket);
            }
        });
        job([alive, ticket] {
            if (const auto self = alive.lock())
                (*self)->finish(ticket);
        });
    }
    m_starting = false;
}

void DictationHandOffQueue::finish(std::uint64_t ticket)
{
    // A late or repeated call of an earlier job's callback must not end the
    // job that runs now.
    if (m_running != ticket)
        return;
    m_running = 0;
    m_stallTimer.reset();
    startNext();
}

} // namespace ferrick::app
