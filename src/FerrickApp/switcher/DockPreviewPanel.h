#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/DockHoverGate.h"
#include "FerrickDock/DockWindow.h"
#include "Platform/MainQueue.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::design {
class AccentStore;
}
namespace ferrick::dock {
class DockPreviewController;
}
namespace ferrick::platform {
class GlobalEventMonitor;
class PanelWindow;
class PanelWindowFactory;
class ScreenService;
class SystemAccentColor;
} // namespace ferrick::platform

namespace ferrick::app {

class DockPreviewView;

/// The floating window that shows the hovered application's window previews
/// 8 points beside its dock icon (above a bottom dock, below a top one), out
/// of the hub's way. It never takes the keyboard. While it shows or is armed
/// it follows the pointer: leaving the icon and the panel dismisses after
/// 0.12 s unless the pointer comes back; returning onto the icon within 2 s
/// of the panel hiding shows it again. `update()` follows the controller.
/// Main thread.
class DockPreviewPanel final
{
public:
    static constexpr double gap = 8;
    static constexpr double dismissDebounce = 0.12;
    static constexpr double rearmWindow = 2.0;

    struct Services {
        platform::PanelWindowFactory &panels;
        platform::ScreenService &screens;
        platform::GlobalEventMonitor &events;
        platform::MainQueue &queue;
        design::AccentStore *accentStore = nullptr;
        /// The frame of the hub surface on screen (screen coordinates), if any.
        std::function<std::optional<core::Rect>()> activeSurfaceFrame;
        std::function<void(const dock::DockWindow &)> raise;
        std::function<QImage(const dock::DockWindow &)> appIcon;
        /// The desktop's accent colour, which the "system" accent follows; may be null.
        platform::SystemAccentColor *systemAccent = nullptr;
        /// Whether a compositor draws translucent windows, asked on every
        /// show; empty counts as yes. Without one the window is cut to the
        /// card and the card has no shadow.
        std::function<bool()> hasCompositor;
    };

    DockPreviewPanel(dock::DockPreviewController &controller, Services services);
    ~DockPreviewPanel();
    DockPreviewPanel(const DockPreviewPanel &) = delete;
    DockPreviewPanel &operator=(const DockPreviewPanel &) = delete;

    void update();
    /// A pointer move at `location` (screen coordinates).
    void cursorMoved(const core::Point &location);

    const dock::DockCursorGate &gate() const { return m_gate; }
    const std::optional<dock::DockItemHover> &lastHover() const { return m_lastHover; }
    bool isMonitoring() const { return m_mouseMonitor.isActive(); }
    bool isDismissPending() const { return m_pendingDismiss.isScheduled(); }
    platform::PanelWindow *window() const { return m_panel.get(); }
    DockPreviewView *view() const { return m_view; }

private:
    /// The display the icon `anchor` (desktop coordinates) is on, else the main one.
    std::optional<core::Rect> screenFor(const QRectF &anchor) const;
    /// The primary display's frame in desktop coordinates, which icon rectangles are converted through.
    QRectF primaryInDesktop() const;
    bool insideHotZone(const core::Point &location) const;
    void installMouseMonitor();
    void stopMouseMonitor();
    void scheduleDismissIfStillOutside();
    void scheduleRearmExpiry();

    dock::DockPreviewController &m_controller;
    Services m_services;
    std::unique_ptr<platform::PanelWindow> m_panel;
    DockPreviewView *m_view = nullptr;
    core::Subscription m_appearance;
    core::Subscription m_mouseMonitor;
    std::optional<dock::DockItemHover> m_lastHover;
    std::optional<core::Point> m_pointer;
    platform::ScheduledTask m_pendingDismiss;
    platform::ScheduledTask m_rearmTask;
    bool m_reshowInFlight = false;
    dock::DockCursorGate m_gate;
    std::shared_ptr<DockPreviewPanel *> m_self = std::make_shared<DockPreviewPanel *>(this);
};

} // namespace ferrick::app
