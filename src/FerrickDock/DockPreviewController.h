#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/DockHoverGate.h"
#include "FerrickDock/DockPreviewPolicy.h"
#include "FerrickDock/DockWindow.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::dock {

class WindowCapturing;

/// One thumbnail as the preview view sees it.
struct DockThumbnailState {
    enum class Kind { image, loading, unavailable };
    Kind kind = Kind::loading;
    QImage image;
};

/// The model behind the dock preview panel: runs the hover observer while
/// previews are on and the Accessibility grant is there, turns each hovered
/// icon (after the hover delay) into the application's windows in preview
/// order and captures their thumbnails one at a time, each within
/// `captureTimeout`. A newer hover or a dismissal supersedes a run in flight
/// (a generation counter checked after every wait). Keeps the two
/// preferences "ferrick.dockpreview.enabled" and
/// "ferrick.dockpreview.hoverDelayMS". Main thread.
class DockPreviewController final
{
public:
    static inline const QString enabledKey = QStringLiteral("ferrick.dockpreview.enabled");
    static inline const QString hoverDelayKey = QStringLiteral("ferrick.dockpreview.hoverDelayMS");

    struct Collaborators {
        DockHoverObserving &observer;
        WindowCapturing &capturer;
        DockPreviewPolicy policy;
        int thumbnailMaxPixel = 320;
        platform::DefaultsStore &defaults;
        DockHoverDelayScheduling &scheduler;
        DockHoverDelayScheduling &captureDeadlineScheduler;
        double captureTimeout = 2.0;
        bool hasAccessibility = false;
        bool hasScreenRecording = false;
        /// None: read from the defaults (missing reads as off).
        std::optional<bool> isEnabled;
    };

    explicit DockPreviewController(Collaborators collaborators);
    ~DockPreviewController();
    DockPreviewController(const DockPreviewController &) = delete;
    DockPreviewController &operator=(const DockPreviewController &) = delete;

    // Observable state.
    const std::optional<DockItemHover> &hovered() const { return m_hovered; }
    const std::vector<DockWindow> &previews() const { return m_previews; }
    const std::map<std::uint32_t, QImage> &thumbnails() const { return m_thumbnails; }
    const std::set<std::uint32_t> &unavailableWindowIDs() const { return m_unavailable; }
    bool hasAccessibility() const { return m_hasAccessibility; }
    bool hasScreenRecording() const { return m_hasScreenRecording; }
    bool isEnabled() const { return m_isEnabled; }
    double hoverDelaySeconds() const { return m_hoverDelaySeconds; }
    bool observerActive() const { return m_observerActive; }
    /// After every change of the preview state (hovered item, windows, thumbnails).
    std::function<void()> onHoverChanged;
    /// After a change of the grants, the switch or the delay.
    core::Signal<> settingsChanged;

    void setGrants(bool accessibility, bool screenRecording);
    void setEnabled(bool enabled);
    /// The feature's module: switched off, the saved switch turns off too
    /// (setEnabled(false)), the observer stops and the state clears; switched
    /// on again, the previews stay off until the person turns them on.
    void setModuleAllowed(bool allowed);
    bool isModuleAllowed() const { return m_moduleAllowed; }
    /// Enabled and allowed: previews show for hovered icons.
    bool isActive() const { return m_isEnabled && m_moduleAllowed; }
    /// Negative and not-a-number count as 0; no upper bound.
    void setHoverDelay(double seconds);
    bool hasStoredPreference() const;

    /// Ends the current hover and cancels a pending show.
    void dismissHover();
    /// Runs the hover for `item` now; `finished` is called when the run ends
    /// (completed or superseded).
    void rehover(const DockItemHover &item, std::function<void()> finished = {});
    /// The hover run for an item or none; `finished` as above.
    void hoverChanged(const std::optional<DockItemHover> &item, std::function<void()> finished = {});
    /// A value reported by the observer: applies the hover delay to an item;
    /// none clears at once.
    void observedHoverChanged(const std::optional<DockItemHover> &item);

    DockThumbnailState thumbnailState(std::uint32_t windowID) const;
    void setPhantomFilterSuppressed(bool suppressed);
    std::vector<QString> previewedWindowTitles() const;

private:
    void reconcile();
    void clearPreviewState();
    void notify();
    void captureNext(std::uint64_t generation, std::shared_ptr<const std::vector<DockWindow>> windows,
                     std::size_t index, std::function<void()> finished);

    DockHoverObserving &m_observer;
    WindowCapturing &m_capturer;
    DockPreviewPolicy m_configuredPolicy;
    DockPreviewPolicy m_policy;
    int m_thumbnailMaxPixel;
    platform::DefaultsStore &m_defaults;
    DockHoverDelayScheduling &m_scheduler;
    DockHoverDelayScheduling &m_captureDeadlineScheduler;
    double m_captureTimeout;

    std::optional<DockItemHover> m_hovered;
    std::vector<DockWindow> m_previews;
    std::map<std::uint32_t, QImage> m_thumbnails;
    std::set<std::uint32_t> m_unavailable;
    bool m_hasAccessibility;
    bool m_hasScreenRecording;
    bool m_isEnabled;
    bool m_moduleAllowed = true;
    double m_hoverDelaySeconds = 0.5;
    std::shared_ptr<DockHoverDelayWork> m_pendingShow;
    std::uint64_t m_generation = 0;
    bool m_observerActive = false;
    std::shared_ptr<DockPreviewController *> m_self = std::make_shared<DockPreviewController *>(this);
};

} // namespace ferrick::dock
