#pragma once

#include "FerrickHub/AppIdentity.h"

#include "FerrickCoreTypes/Signal.h"
#include "Platform/ProcessStartTime.h"

#include <optional>

namespace ferrick::platform {
class FrontApplicationObserver;
}

namespace ferrick::hub {

/// Whose menus menu search reads: the application last in front other than
/// Ondrel itself. Activating one of Ondrel's own windows (the hub panel)
/// keeps the application before it. Each activation is recorded with the
/// process's start time. Main thread only.
class FrontmostAppTracker final
{
public:
    /// `observer` must outlive the tracker; `current` is the application in
    /// front when the tracker is made, if known.
    FrontmostAppTracker(platform::FrontApplicationObserver &observer, qint64 ownPid,
                        platform::ProcessStartTimeReader startTimeOf = platform::processStartTime,
                        std::optional<qint64> current = std::nullopt);
    ~FrontmostAppTracker();
    FrontmostAppTracker(const FrontmostAppTracker &) = delete;
    FrontmostAppTracker &operator=(const FrontmostAppTracker &) = delete;

    /// Starts following activations, taking the application the observer
    /// last saw in front when none is known yet; does nothing when it
    /// already follows them.
    void start();
    /// Stops following them.
    void stop();
    bool isStarted() const { return m_subscription.isActive(); }

    std::optional<AppIdentity> activeApp() const { return m_activeApp; }
    /// An application became active (pid -1: one that names no process).
    void noteActivated(qint64 pid);

private:
    platform::FrontApplicationObserver &m_observer;
    qint64 m_ownPid;
    platform::ProcessStartTimeReader m_startTimeOf;
    std::optional<AppIdentity> m_activeApp;
    core::Subscription m_subscription;
};

} // namespace ferrick::hub
