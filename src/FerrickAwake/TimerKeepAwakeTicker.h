#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::awake {

/// Calls a handler on the main thread at an interval.
class KeepAwakeTicking
{
public:
    KeepAwakeTicking() = default;
    KeepAwakeTicking(const KeepAwakeTicking &) = delete;
    KeepAwakeTicking &operator=(const KeepAwakeTicking &) = delete;
    virtual ~KeepAwakeTicking() = default;

    virtual bool isRunning() const = 0;
    /// Replaces any running loop with a new one.
    virtual void start(double intervalSeconds, std::function<void()> handler) = 0;
    /// Ends the loop; no tick reaches the handler afterwards. Safe when stopped.
    virtual void stop() = 0;
};

/// A loop on a thread of its own that sleeps for the interval on the monotonic
/// clock and then posts the handler to the main queue. A tick posted before a
/// stop() or a restart finds another generation and does nothing. stop() and
/// the destructor wake the sleeping thread and join it. Main thread only
/// (except the loop).
class TimerKeepAwakeTicker final : public KeepAwakeTicking
{
public:
    /// Waits `seconds`; false ends the loop. Called on the loop's thread.
    using Sleep = std::function<bool(double seconds)>;

    /// Without `sleep`, waits on the monotonic clock until stopped.
    explicit TimerKeepAwakeTicker(platform::MainQueue &mainQueue, Sleep sleep = {});
    ~TimerKeepAwakeTicker() override;

    bool isRunning() const override { return m_loop != nullptr; }
    void start(double intervalSeconds, std::function<void()> handler) override;
    void stop() override;
    std::int64_t generation() const { return m_generation; }

private:
    struct Loop {
        std::mutex mutex;
        std::condition_variable wake;
        bool cancelled = false;
        std::thread thread;
    };

    platform::MainQueue &m_mainQueue;
    Sleep m_sleep;
    std::unique_ptr<Loop> m_loop;
    std::function<void()> m_handler;
    std::int64_t m_generation = 0;
    std::shared_ptr<TimerKeepAwakeTicker *> m_alive;
};

} // namespace ferrick::awake
