/*
 * Keeps a mutex-guarded count of time-outs that stops the clean-up once it reaches the limit.
 */
#include "FerrickSTT/CleanupBreaker.h"

namespace ferrick::stt {

const std::shared_ptr<CleanupBreaker> &CleanupBreaker::appSession()
{
    static const std::shared_ptr<CleanupBreaker> breaker = std::make_shared<CleanupBreaker>();
    return breaker;
}

bool CleanupBreaker::isOpen() const
{
    // Takes no lock itself: timeoutsInARow locks the mutex, which is not recursive.
    return timeoutsInARow() >= limit;
}

int CleanupBreaker::timeoutsInARow() const
{
    std::lock_guard lock(m_mutex);
    return m_timeoutsInARow;
}

void CleanupBreaker::recordTimeout()
{
    std::lock_guard lock(m_mutex);
    ++m_timeoutsInARow;
}

void CleanupBreaker::recordCompletion()
{
    std::lock_guard lock(m_mutex);
    // At 2 a completion resets to 0; at 3 the count stays.
    if (m_timeoutsInARow < limit)
        m_timeoutsInARow = 0;
}

} // namespace ferrick::stt
