#pragma once

#include "FerrickClipboard/FrontmostApplication.h"
#include "FerrickCoreTypes/Signal.h"

namespace ferrick::platform {
class ApplicationDirectory;
class FrontApplicationObserver;
} // namespace ferrick::platform

namespace ferrick::clipboard {

/// The application in front, from the desktop's activations named through
/// the application directory; at construction, the one the observer last
/// reported. Ondrel's own windows are left out: activating
/// one keeps the application before it in front, so a copy is never
/// attributed to Ondrel. Main thread.
class FrontmostApplicationTracker
{
public:
    FrontmostApplicationTracker(platform::FrontApplicationObserver &observer,
                                platform::ApplicationDirectory &applications, qint64 ownPid);

    FrontmostApplication current() const { return m_current; }
    /// Called with each activation of another application (its bundle
    /// identifier, none when it has none).
    [[nodiscard]] core::Subscription observeActivation(std::function<void(const std::optional<QString> &)> handler);

private:
    void activated(qint64 pid);
    FrontmostApplication named(qint64 pid) const;

    platform::ApplicationDirectory &m_applications;
    qint64 m_ownPid;
    FrontmostApplication m_current;
    core::Signal<const std::optional<QString> &> m_activated;
    core::Subscription m_subscription;
};

} // namespace ferrick::clipboard
