#pragma once

#include "FerrickCoreTypes/Signal.h"

#include <cstdint>
#include <vector>

namespace ferrick::platform {
class FrontApplicationObserver;
}

namespace ferrick::dock {

/// Process ids, most recently activated first, without duplicates.
struct ActivationHistory {
    static constexpr std::size_t capacity = 64;
    std::vector<std::int32_t> pids;

    /// Moves `pid` to the front (adding it when new) and keeps at most `capacity`.
    void note(std::int32_t pid);
    bool operator==(const ActivationHistory &) const = default;
};

/// Keeps the activation history from the front-application observer, from
/// `start()` on. Main thread.
class SwitcherActivationTracker final
{
public:
    explicit SwitcherActivationTracker(platform::FrontApplicationObserver &observer);
    SwitcherActivationTracker(const SwitcherActivationTracker &) = delete;
    SwitcherActivationTracker &operator=(const SwitcherActivationTracker &) = delete;

    /// Notes the application in front and every later activation; a second
    /// start while observing does nothing.
    void start();
    /// Stops observing; the history stays.
    void stop();
    bool isObserving() const { return m_subscription.isActive(); }
    const ActivationHistory &history() const { return m_history; }

private:
    void noteProcess(qint64 pid);

    platform::FrontApplicationObserver &m_observer;
    ActivationHistory m_history;
    core::Subscription m_subscription;
};

} // namespace ferrick::dock
