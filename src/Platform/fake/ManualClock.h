#pragma once

#include "Platform/Clock.h"

#include <atomic>

namespace ferrick::platform {

/// A clock that moves only when told to. Safe to read from any thread.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(double now = 0.0)
        : m_now(now)
    {
    }

    double now() const override { return m_now.load(); }
    void setNow(double now) { m_now.store(now); }
    /// Moves the clock forward; a negative amount is ignored.
    void advance(double seconds);

private:
    std::atomic<double> m_now;
};

} // namespace ferrick::platform
