/*
 * Adds positive amounts to the stored time; zero and NaN leave it unchanged.
 */
#include "Platform/fake/ManualClock.h"

namespace ferrick::platform {

void ManualClock::advance(double seconds)
{
    if (seconds > 0)
        m_now.store(m_now.load() + seconds);
}

} // namespace ferrick::platform
