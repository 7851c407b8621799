/*
 * Provides two event sources, memory pressure and wake-up, that fire only when a test calls rise()
 * or wake(). Handlers are connected to a signal, and the returned subscription is the caller's to
 * hold.
 */
#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/MemoryPressureMonitor.h"
#include "Platform/SleepWakeMonitor.h"

namespace ferrick::platform {

/// A memory-pressure source the test fires.
class FakeMemoryPressureMonitor final : public MemoryPressureMonitor
{
public:
    core::Subscription observeRise(std::function<void()> handler) override
    {
        // Counts calls to observeRise() over the monitor's life; ending a subscription does not
        // lower it.
        ++m_observeCount;
        return m_rise.connect(std::move(handler));
    }
    void rise() { m_rise.emit(); }
    int observeCount() const { return m_observeCount; }

private:
    core::Signal<> m_rise;
    int m_observeCount = 0;
};

/// A wake source the test fires.
class FakeSleepWakeMonitor final : public SleepWakeMonitor
{
public:
    core::Subscription observeWake(std::function<void()> handler) override
    {
        ++m_observeCount;
        return m_wake.connect(std::move(handler));
    }
    void wake() { m_wake.emit(); }
    int observeCount() const { return m_observeCount; }

private:
    core::Signal<> m_wake;
    int m_observeCount = 0;
};

} // namespace ferrick::platform
