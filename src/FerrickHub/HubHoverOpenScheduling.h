#pragma once

#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::hub {

/// A one-shot delayed action for hover-open.
class HubHoverOpenScheduling
{
public:
    virtual ~HubHoverOpenScheduling() = default;
    /// Runs `action` once on the main thread after `seconds`, replacing any
    /// pending action, unless cancelled first.
    virtual void schedule(double seconds, std::function<void()> action) = 0;
    /// Discards the pending action, if any.
    virtual void cancel() = 0;
};

/// The live scheduler: one delayed task on the main queue, cancelled when
/// replaced, cancelled or destroyed.
class TimerHubHoverOpenScheduler final : public HubHoverOpenScheduling
{
public:
    explicit TimerHubHoverOpenScheduler(platform::MainQueue &queue);
    ~TimerHubHoverOpenScheduler() override;

    void schedule(double seconds, std::function<void()> action) override;
    void cancel() override;
    bool isPending() const;

private:
    platform::MainQueue &m_queue;
    std::uint64_t m_task = 0;
};

} // namespace ferrick::hub
