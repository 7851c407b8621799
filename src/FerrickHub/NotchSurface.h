#pragma once

#include "FerrickHub/HubPlatformServices.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickHub/NotchGeometry.h"
#include "FerrickHub/NotchSwipeGesture.h"

#include "FerrickCore/HubContentMap.h"
#include "FerrickCore/HubSurface.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/PanelWindow.h"
#include "Platform/ScreenService.h"

#include <memory>
#include <optional>
#include <vector>

namespace ferrick::core {
class AccessibilityDisplayReading;
}

namespace ferrick::hub {

class CompactDropOverlay;
class FullScreenVisibilitySettings;
class HubHoverOpenScheduling;
class HubOpenSettings;
class HubView;
class LocalClickMonitor;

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

    // HubSurfaceInteractive
    core::Rect compactGlanceBounds() const override { return m_geometry.compactGlanceFrame(); }

    // Handlers the shell sets outside the contracts.
    std::function<void()> onSpringLoadHoverExpand;
    std::function<void(const QList<platform::DragItem> &)> onSpringLoadDrop;
    std::function<void()> onHoverOpen;

    // Shared settings the shell hands every surface (replacing the surface's own).
    HubOpenSettings &openSettings() const { return *m_openSettings; }
    void setOpenSettings(std::shared_ptr<HubOpenSettings> settings) { m_openSettings = std::move(settings); }
    NotchSwipeGestureSettings &swipeGestureSettings() const { return *m_swipeSettings; }
    void setSwipeGestureSettings(std::shared_ptr<NotchSwipeGestureSettings> settings)
    {
        m_swipeSettings = std::move(settings);
    }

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

    // Observation for tests and diagnostics.
    platform::PanelWindow *window() const override { return m_window.get(); }
    HubView *hostingView() const { return m_hostingView; }
    bool isHovering() const { return m_isHovering; }
    CompactDropOverlay *compactDropOverlay() const { return m_dropOverlay.get(); }

private:
    void applyState() override;
    void releaseWindows() override;
    void applyKeyboardRelease();
    void ensureWindow();
    void hideWindow();
    void renderCurrentContent();
    void renderExpandedPanel();
    void remountReserveIfExpanded();
    void ensureCompactDropOverlay();
    void removeCompactDropOverlay();

    HubHoverOpenScheduling &m_hoverOpenScheduler;
    const core::AccessibilityDisplayReading &m_reader;
    std::shared_ptr<NotchSurface *> m_self;

    std::optional<quint32> m_mountedDisplayID;
    std::unique_ptr<platform::PanelWindow> m_window;
    HubView *m_hostingView = nullptr; // owned by the window
    std::unique_ptr<LocalClickMonitor> m_clickMonitor;
    NotchGeometry m_geometry;
    bool m_isHovering = false;
    std::shared_ptr<HubOpenSettings> m_openSettings;
    std::shared_ptr<NotchSwipeGestureSettings> m_swipeSettings;
    NotchSwipeGestureInterpreter m_swipeInterpreter{40};
    std::unique_ptr<CompactDropOverlay> m_dropOverlay;
    core::Subscription m_screenParametersObserver;
    core::Subscription m_accessibilityObserver;
};

} // namespace ferrick::hub
