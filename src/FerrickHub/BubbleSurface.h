#pragma once

#include "FerrickHub/BubbleAnchorSettings.h"
#include "FerrickHub/BubbleDragController.h"
#include "FerrickHub/BubbleLayout.h"
#include "FerrickHub/BubbleTooltip.h"
#include "FerrickHub/HubPlatformServices.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickHub/SideNotchHosting.h"
#include "FerrickHub/SideNotchRuntime.h"

#include "FerrickCore/HubContentMap.h"
#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"
#include "Platform/PanelWindow.h"
#include "Platform/ScreenService.h"

#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace ferrick::core {
class AccessibilityDisplayReading;
}

namespace ferrick::hub {

class BubbleOrbView;
class BubbleTooltipPanel;
class FullScreenVisibilitySettings;
class HubView;
class SideNotchView;

/// The hub surface of a display without a camera housing (identifier
/// floatingIsland). Two forms: a 40-point orb at a screen edge that grows into
/// a panel (button), or a tab on the edge that grows into a strip of module
/// cells and the panel (the side notch, edgeNotch). Dragging either pulls it
/// along the edge, tears the tab off into the orb or merges the orb back into
/// the edge. Every change of state, form, anchor, glance or screen re-applies
/// the state, which builds, places or tears down the one window. The surface
/// never closes its own panel: it calls `onResignKeyDismiss` or `onEscape`.
/// Main thread only.
class BubbleSurface final : public MountableHubSurface, public BubbleAnchorHosting, public SideNotchHosting
{
public:
    using Schedule = std::function<std::function<void()>(double seconds, std::function<void()> action)>;

    /// Builds no window. Without `screen` the main display (or the first, or a
    /// 1440 x 876 rectangle at the origin) is used. The reader must outlive it.
    BubbleSurface(HubPlatformServices services, std::optional<platform::ScreenInfo> screen,
                  const core::AccessibilityDisplayReading &reader);
    ~BubbleSurface() override;

    // HubSurface
    core::HubSurfaceID identifier() const override { return core::HubSurfaceID::FloatingIsland; }
    QString displayName() const override { return QStringLiteral("Bubble"); }
    core::HubSurfaceCapabilities capabilities() const override;
    core::Rect compactBounds() const override;
    core::Rect expandedBounds() const override;

    // HubSurfaceInteractive
    core::Rect compactGlanceBounds() const override;

    // BubbleAnchorHosting
    BubbleAnchor anchor() const override { return m_layout.anchor; }
    void setAnchor(const BubbleAnchor &anchor) override;
    // SideNotchHosting
    BubbleForm form() const override { return m_form; }
    void setForm(BubbleForm form) override;

    // Screens.
    void refreshGeometry(const std::optional<platform::ScreenInfo> &screen);
    void screenParametersChanged();
    std::optional<quint32> displayID() const { return m_displayID; }
    const BubbleLayout &layout() const { return m_layout; }
    const core::Rect &screenFrame() const { return m_screenFrame; }
    SideNotchLayout sideNotchLayout() const { return {m_layout.visibleFrame, m_screenFrame, m_layout.anchor}; }


    // Injectable sources (the live ones by default).
    std::function<core::Point()> pointerLocation;
    std::function<bool()> isLeftButtonDown;
    /// Seconds of a monotonic clock (the drag's frame timer).
    std::function<double()> mediaTime;
    /// Shows the strip menu at a point of Qt's global coordinates, in the look
    /// of the window holding the widget given (the surface's own).
    std::function<void(QMenu &, QPoint, QWidget *window)> popUpMenu;
    /// The status menu the strip's menu carries below its own items, where no
    /// tray shows it; empty or null: none.
    std::function<QMenu *()> statusMenu;

    // Input paths (the window's events; tests call them directly).
    void handleWindowMouse(platform::PanelMouseEventKind kind);
    void hoverChanged(bool hovering);
    /// The pointer moved somewhere on the desktop (the side notch follows it).
    void pointerMoved();

    // Observation for tests and diagnostics.
    platform::PanelWindow *window() const override { return m_window.get(); }
    std::optional<BubbleForm> builtForm() const { return m_builtForm; }
    SideNotchRuntime *sideNotchRuntime() const { return m_sideHost ? m_sideHost->runtime.get() : nullptr; }
    bool sideNotchIsNotchHost() const { return m_sideHost && m_sideHost->isNotch; }
    BubbleTooltipModel *tooltipModel() const { return m_tooltipModel.get(); }
    BubbleTooltipPanel *tooltipPanel() const { return m_tooltipPanel.get(); }
    QMenu *stripMenu() const { return m_stripMenu.get(); }
    HubView *hubView() const { return m_hubView; }
    BubbleOrbView *orbView() const { return m_orbView; }
    SideNotchView *sideNotchView() const;

private:
    struct SideNotchHost {
        std::unique_ptr<SideNotchRuntime> runtime;
        SideNotchView *view = nullptr; // owned by the window's content
        bool isNotch = false;
        platform::ScheduledTask ticker;
        platform::ScheduledTask stripTimer;
        /// The strip's refresh runs only while the strip shows.
        bool isRefreshingStrip = false;
        platform::ScheduledTask movePoll;
        /// While the pointer rests far from the tab: the first move anywhere
        /// ends the wait (nothing is polled meanwhile).
        core::Subscription moveWait;
        bool isWaitingForMove = false;
        bool isPolling = false;
        core::Subscription phaseWatch;
        std::optional<core::Point> lastPolled;
        double lastTick = 0;
        std::optional<BubbleAnchor> pendingAnchor;
        std::optional<BubbleForm> pendingForm;
        void stop();
    };
    /// Whether the pointer moved since the last poll.
    bool pollPointer();

    bool wantsOrbWindow() const;
    void applyState() override;
    void releaseWindows() override;
    void releaseKeyboard();
    void ensureWindow();
    void hideWindow();
    void renderCurrentContent();
    void renderExpandedPanel();
    void configurePanel(platform::PanelWindow &panel);
    std::unique_ptr<BubbleDragController> makeDragController();
    void dragEnded();
    void showTooltip();
    void hideTooltip();
    double reduceMotion() const;
    bool usesShapes() const;
    Schedule scheduler();

    // The side notch.
    void ensureSideNotchWindow();
    void applySideNotchCompact();
    void applySideNotchExpanded();
    std::unique_ptr<SideNotchHost> makeSideNotchHost(bool isNotch);
    void pressRule(std::optional<StripModule> module);
    std::vector<StripCell> currentStripCells();
    void showStripMenu();
    void pointerPressed();
    void sideNotchDragBegan();
    void sideNotchDragFinished();
    void startSideNotchTicker();
    void scheduleTick();
    void scheduleStripRefresh();
    /// `pointerStill`: the last poll found the pointer where it was before.
    void scheduleMovePoll(bool pointerStill = false);
    void releaseWindowLater(std::unique_ptr<platform::PanelWindow> window);

    const core::AccessibilityDisplayReading &m_reader;
    std::shared_ptr<BubbleSurface *> m_self;

    std::optional<quint32> m_displayID;
    BubbleLayout m_layout;
    core::Rect m_screenFrame;
    BubbleForm m_form = BubbleForm::Button;
    std::optional<BubbleForm> m_builtForm;
    core::Point m_pressPointer;
    bool m_suppressStateApply = false;
    bool m_isHovering = false;
    bool m_dragCursorPushed = false;

    std::unique_ptr<platform::PanelWindow> m_window;
    QWidget *m_orbHost = nullptr;      // owned by the orb window
    HubView *m_hubView = nullptr;      // owned by the orb window
    BubbleOrbView *m_orbView = nullptr; // owned by the orb window
    std::unique_ptr<BubbleDragController> m_dragController;
    std::unique_ptr<BubbleTooltipPanel> m_tooltipPanel;
    std::unique_ptr<BubbleTooltipModel> m_tooltipModel;
    std::unique_ptr<SideNotchHost> m_sideHost;
    std::unique_ptr<QMenu> m_stripMenu;
    core::Subscription m_screenParametersObserver;
    core::Subscription m_accessibilityObserver;
};

} // namespace ferrick::hub
