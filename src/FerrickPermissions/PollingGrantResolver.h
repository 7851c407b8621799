#pragma once

#include <functional>
#include <memory>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::permissions {

/// Watches for a grant on the main thread: checks a predicate at once and
/// then once per interval until it holds or the cap has passed.
class PollingGrantResolver final
{
public:
    /// Cancels the poll it belongs to when `cancel()` is called; dropping it
    /// does not cancel anything.
    class Handle
    {
    public:
        void cancel() const;
        bool isCancelled() const;

    private:
        friend class PollingGrantResolver;
        std::shared_ptr<bool> m_cancelled = std::make_shared<bool>(false);
    };

    /// Most checks one poll makes, whatever the interval: a tiny interval
    /// must not turn into billions of ticks (or overflow the count).
    static constexpr long long tickLimit = 1'000'000;

    PollingGrantResolver(double intervalSeconds, double capSeconds, platform::MainQueue &queue);

    /// 0 when either duration is not positive (or not a number); otherwise
    /// cap ÷ interval truncated toward zero, at most `tickLimit`.
    long long maxTicks() const;
    /// Checks `predicate` at once and after every interval, `maxTicks() + 1`
    /// times at most; `completion(true)` at the first success, else
    /// `completion(false)`. A cancelled poll ends silently.
    Handle resolve(std::function<bool()> predicate, std::function<void(bool)> completion) const;
    /// Waits for the cap, then calls `completion` unless cancelled.
    Handle waitOutCap(std::function<void()> completion) const;

    double interval() const { return m_interval; }
    double cap() const { return m_cap; }

private:
    double m_interval;
    double m_cap;
    platform::MainQueue &m_queue;
};

} // namespace ferrick::permissions
