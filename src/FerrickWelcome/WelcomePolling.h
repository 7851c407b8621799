#pragma once

#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::welcome {

/// A running repeating tick. cancel() stops it; calls after the first do
/// nothing. Destroying the handle cancels as well, so a model that drops its
/// handle never leaves a tick running.
class WelcomePollHandle
{
public:
    virtual ~WelcomePollHandle() = default;
    virtual void cancel() = 0;
};

/// Gives the welcome's models their repeating tick; they never run timers of
/// their own.
class WelcomePolling
{
public:
    virtual ~WelcomePolling() = default;
    /// Starts calling `tick` on the main thread once per `intervalSeconds`,
    /// the first time one interval after this returns. The next interval
    /// starts after the tick returned: ticks never overlap and missed time is
    /// not made up. A tick that cancels its own handle is the last one.
    virtual std::unique_ptr<WelcomePollHandle> every(double intervalSeconds, std::function<void()> tick) = 0;
};

/// Ticks through the main queue's delayed tasks.
class LiveWelcomePoller final : public WelcomePolling
{
public:
    /// `queue` must outlive every handle made here.
    explicit LiveWelcomePoller(platform::MainQueue &queue)
        : m_queue(queue)
    {
    }
    std::unique_ptr<WelcomePollHandle> every(double intervalSeconds, std::function<void()> tick) override;

private:
    platform::MainQueue &m_queue;
};

/// Never ticks: stands in where nothing is to be watched.
class InertWelcomePoller final : public WelcomePolling
{
public:
    std::unique_ptr<WelcomePollHandle> every(double intervalSeconds, std::function<void()> tick) override;
};

} // namespace ferrick::welcome
