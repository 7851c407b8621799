#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/DockHoverGate.h"
#include "FerrickDock/DockPreviewPolicy.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
class FrontApplicationObserver;
}

namespace ferrick::dock {

class WindowCapturing;

/// Whether any consumer wants thumbnails: dock previews or the switcher.
struct DockCacheDemand {
    std::function<bool()> dockPreviewEnabled;
    std::function<bool()> switcherEnabled;
    /// The switcher is asked only when previews are off.
    bool isWanted() const
    {
        return (dockPreviewEnabled && dockPreviewEnabled()) || (switcherEnabled && switcherEnabled());
    }
};

/// A count of holders that keep the warmer quiet (the first-run welcome,
/// except on its try-it steps, holds it). Main thread.
class DockWarmHold
{
public:
    void hold() { ++m_count; }
    void release()
    {
        if (m_count > 0)
            --m_count;
    }
    bool isHeld() const { return m_count > 0; }

private:
    int m_count = 0;
};

/// Warms the thumbnail caches: `delay` after the last of a series of
/// application activations it lists that application's windows and captures
/// the on-screen ones the policy keeps, largest first, one at a time, each
/// wait bounded by `deadline`. The captures land in the shared caching
/// capturer's memory and disk. With no consumer it clears the persisted
/// thumbnails instead. Main thread.
class DockCacheWarmer final
{
public:
    struct Collaborators {
        WindowCapturing &capturer;
        DockHoverDelayScheduling &scheduler;
        DockHoverDelayScheduling &deadlineScheduler;
        double deadline = 2.0;
        std::function<bool()> isEnabled;
        std::function<bool()> hasAccessibility;
        std::function<bool()> hasScreenRecording;
        std::function<bool()> isHeld;
        double delay = 0.5;
        int thumbnailMaxPixel = 320;
        DockPreviewPolicy policy;
        std::optional<QString> excludingBundleID;
    };

    explicit DockCacheWarmer(Collaborators collaborators);
    ~DockCacheWarmer();
    DockCacheWarmer(const DockCacheWarmer &) = delete;
    DockCacheWarmer &operator=(const DockCacheWarmer &) = delete;

    /// Watches activations on `observer`; `bundleIDOf` names a process's
    /// application (none: the activation is ignored). Replaces an earlier observation.
    void startObserving(platform::FrontApplicationObserver &observer,
                        std::function<std::optional<QString>(qint64 pid)> bundleIDOf);
    /// Stops watching and cancels a scheduled check; a run under way goes on.
    void stopObserving();
    void appActivated(const QString &bundleID);

    bool hasPendingCheck() const { return m_pending != nullptr; }
    /// Runs started so far (tests).
    int warmUpCount() const { return m_warmUps; }

private:
    void check(const QString &bundleID);
    void warm(const QString &bundleID);

    Collaborators m_c;
    std::shared_ptr<DockHoverDelayWork> m_pending;
    core::Subscription m_observation;
    int m_warmUps = 0;
    std::shared_ptr<DockCacheWarmer *> m_self = std::make_shared<DockCacheWarmer *>(this);
};

} // namespace ferrick::dock
