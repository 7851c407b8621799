#pragma once

#include "FerrickHub/HubPlatformServices.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickHub/NotchGeometry.h"
#include "FerrickHub/NotchSwipeGesture.h"

#include "FerrickCore/HubContentMap.h"
#include "FerrickCore/HubSurface.h"
#include "FerrickCore/Signal.h"
#include "Platform/PanelWindow.h"
#include "Platform/ScreenService.h"

#include <memory>
#include <optional>
#include <vector>

namespace ferrick::core {
class AccessibilityDisplayReading;
}
namespace ferrick::design {
class AccentStore;
}

namespace ferrick::hub {

class CompactDropOverlay;
class FullScreenVisibilitySettings;
class HubHoverOpenScheduling;
class HubOpenSettings;
class HubView;
class LocalClickMonitor;
class PanelResignKeyDelegate;

/// The hub surface of a display with a camera housing: a borderless panel whose
/// black body sits over the notch when compact, widens into a one-line glance,
/// and grows downward into the hub panel when expanded. The panel exists only
/// while the surface is visible; it, its monitors and observers end when the
/// hidden state is applied or the surface is destroyed. Main thread only.
class NotchSurface final : public MountableHubSurface
{
public:
    /// Builds no window. Without `screen` the main display (or the first, or
    /// the fallback geometry) is used. The scheduler and reader must outlive it.
    NotchSurface(HubPlatformServices services, std::optional<platform::ScreenInfo> screen,
                 HubHoverOpenScheduling &hoverOpenScheduler, const core::AccessibilityDisplayReading &reader);
    ~NotchSurface() override;

    // HubSurface
    core::HubSurfaceID identifier() const override { return core::HubSurfaceID::Notch; }
    QString displayName() const override { return QStringLiteral("Notch"); }
    core::HubSurfaceCapabilities capabilities() const override;
    core::Rect compactBounds() const override { return m_geometry.frame; }
    core::Rect expandedBounds() const override { return m_geometry.expandedFrame(); }
    core::HubPresentationState presentationState() const override { return m_state; }
    void transition(core::HubPresentationState to) override;
    bool hasContent() const override { return !m_contentMap.isEmpty(); }
    void present(const core::HubContent &content) override;
    void dismiss(const core::HubContentID &id) override;
    void update(const core::HubContentID &id, const core::HubContentMutation &mutation) override;

    // HubSurfaceInteractive
    bool clickAwayDismissSuppressed() const override { return m_clickAwayDismissSuppressed; }
    void setClickAwayDismissSuppressed(bool suppressed) override { m_clickAwayDismissSuppressed = suppressed; }
    const ExpandedContentProvider &expandedContentProvider() const override { return m_provider; }
    void setExpandedContentProvider(ExpandedContentProvider provider) override { m_provider = std::move(provider); }
    bool expandedContentActive() const override { return m_expandedContentActive; }
    void setExpandedContentActive(bool active) override;
    std::optional<QString> compactGlanceText() const override { return m_glance; }
    void setCompactGlanceText(std::optional<QString> text) override;
    bool compactGlanceIsAmbient() const override { return m_glanceIsAmbient; }
    void setCompactGlanceIsAmbient(bool ambient) override;
    core::Rect compactGlanceBounds() const override { return m_geometry.compactGlanceFrame(); }

    // Handlers the shell sets outside the contracts.
    std::function<void()> onSpringLoadHoverExpand;
    std::function<void(const QList<platform::DragItem> &)> onSpringLoadDrop;
    std::function<void()> onHoverOpen;

    // Shared settings the shell hands every surface (replacing the surface's own).
    FullScreenVisibilitySettings &fullScreenVisibility() const { return *m_fullScreenVisibility; }
    /// Listens to the object (beside every other surface sharing it) and re-applies the collection behaviour.
    void setFullScreenVisibility(std::shared_ptr<FullScreenVisibilitySettings> settings);
    HubOpenSettings &openSettings() const { return *m_openSettings; }
    void setOpenSettings(std::shared_ptr<HubOpenSettings> settings) { m_openSettings = std::move(settings); }
    NotchSwipeGestureSettings &swipeGestureSettings() const { return *m_swipeSettings; }
    void setSwipeGestureSettings(std::shared_ptr<NotchSwipeGestureSettings> settings)
    {
        m_swipeSettings = std::move(settings);
    }
    design::AccentStore &accentStore() const { return *m_accentStore; }
    void setAccentStore(std::shared_ptr<design::AccentStore> store) { m_accentStore = std::move(store); }

    // Geometry and screens.
    std::optional<quint32> mountedDisplayID() const { return m_mountedDisplayID; }
    const NotchGeometry &geometry() const { return m_geometry; }
    void refreshGeometry(const std::optional<platform::ScreenInfo> &screen, bool orElseUseRealScreens);
    void refreshGeometry(const core::Rect &screenFrame, double safeAreaTop, const std::optional<core::Rect> &auxLeft,
                         const std::optional<core::Rect> &auxRight);
    void handleScreenParametersChanged();
    void handleAccessibilityDisplayOptionsChanged();

    // Input paths.
    void hoverChanged(bool hovering);
    void handleScrollSample(double deltaY, bool isMomentumPhase, bool isDirectionInvertedFromDevice);
    bool shouldDismissOnClick(core::Point point, const std::optional<core::Rect> &panelFrame) const;
    bool shouldDismissOnActivation(qint64 pid) const;

    int refusedExpansions() const { return m_refusedExpansions; }

    // Observation for tests and diagnostics.
    platform::PanelWindow *window() const { return m_window.get(); }
    HubView *hostingView() const { return m_hostingView; }
    QList<core::HubContent> contents() const { return m_contentMap.contents(); }
    bool isShowingExpandedPanel() const { return m_isShowingExpandedPanel; }
    bool isHovering() const { return m_isHovering; }
    int menuTrackingDepth() const { return m_menuTrackingDepth; }
    CompactDropOverlay *compactDropOverlay() const { return m_dropOverlay.get(); }
    /// The collection behaviour the rule gives now (81 or 337).
    int currentCollectionBehavior() const;

private:
    void applyState();
    void applyKeyboardRelease();
    void ensureWindow();
    void hideWindow();
    void renderCurrentContent();
    void renderExpandedPanel();
    void remountReserveIfExpanded();
    void applyCollectionBehavior();
    void installDismissDetection();
    void removeDismissDetection();
    bool passesDismissalCheck() const;
    void ensureCompactDropOverlay();
    void removeCompactDropOverlay();
    void takeFullScreenListener();

    HubPlatformServices m_services;
    HubHoverOpenScheduling &m_hoverOpenScheduler;
    const core::AccessibilityDisplayReading &m_reader;
    std::shared_ptr<NotchSurface *> m_self;

    std::optional<quint32> m_mountedDisplayID;
    core::HubPresentationState m_state = core::HubPresentationState::Hidden;
    bool m_clickAwayDismissSuppressed = false;
    std::shared_ptr<FullScreenVisibilitySettings> m_fullScreenVisibility;
    std::shared_ptr<design::AccentStore> m_accentStore;
    ExpandedContentProvider m_provider;
    bool m_expandedContentActive = false;
    bool m_glanceIsAmbient = false;
    std::optional<QString> m_glance;
    std::unique_ptr<platform::PanelWindow> m_window;
    HubView *m_hostingView = nullptr; // owned by the window
    core::HubContentMap m_contentMap;
    std::unique_ptr<LocalClickMonitor> m_clickMonitor;
    NotchGeometry m_geometry;
    bool m_isShowingExpandedPanel = false;
    bool m_isHovering = false;
    std::shared_ptr<HubOpenSettings> m_openSettings;
    std::shared_ptr<NotchSwipeGestureSettings> m_swipeSettings;
    NotchSwipeGestureInterpreter m_swipeInterpreter{40};
    std::unique_ptr<PanelResignKeyDelegate> m_windowDelegate;
    std::unique_ptr<CompactDropOverlay> m_dropOverlay;
    core::Subscription m_clickAwayMonitor;
    core::Subscription m_activationObserver;
    core::Subscription m_menuObserver;
    core::Subscription m_screenParametersObserver;
    core::Subscription m_accessibilityObserver;
    core::Subscription m_fullScreenListener;
    std::vector<core::Subscription> m_appearanceBinding;
    int m_refusedExpansions = 0;
    int m_menuTrackingDepth = 0;
};

} // namespace ferrick::hub
