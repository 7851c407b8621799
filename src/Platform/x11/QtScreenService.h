#pragma once

#include "Platform/ScreenService.h"

#include <QObject>

#include <memory>
#include <mutex>

class QScreen;

namespace ferrick::platform {

class DefaultsStore;
namespace x11 {
class X11DesktopWatch;
class X11WorkAreaWatch;
}

/// The live screen service: QScreen geometry, RandR output ids and EDID
/// identity (over a connection of its own), and the simulated housing read
/// from ONDREL_SIMULATED_NOTCH or the defaults (see SimulatedNotchConfig).
/// Without RandR a display's number is derived from its name. Each display's
/// work area is its own (WorkAreas::perMonitor over what X11WorkAreaWatch
/// reads on its thread), not the band the desktop's single _NET_WORKAREA cuts
/// from every monitor. The docks and the compositor are what X11DesktopWatch
/// last read on its thread: asking for them makes no trip to the X server.
/// Main thread only.
class QtScreenService final : public QObject, public ScreenService
{
    Q_OBJECT

public:
    /// `defaults` (may be null) supplies "ondrel.screen.simulatedNotch" when
    /// the environment variable is not set; it must outlive the service.
    explicit QtScreenService(DefaultsStore *defaults = nullptr, QObject *parent = nullptr);
    ~QtScreenService() override;

    QList<ScreenInfo> screens() const override;
    std::optional<ScreenInfo> mainScreen() const override;
    std::optional<ScreenInfo> screenUnderPointer() const override;
    [[nodiscard]] core::Subscription observeScreenParametersChanged(std::function<void()> handler) override;
    /// The visible frame without the docks that reserve no room.
    core::Rect roomForWindows(const ScreenInfo &screen) const override;
    /// The dock windows (_NET_WM_WINDOW_TYPE_DOCK) the window manager
    /// manages, in the hub's coordinates, as last read.
    std::vector<DockWindow> dockWindows() const;

    /// The primary screen's Qt geometry, for coordinate conversion.
    core::Rect primaryQtGeometry() const override;
    /// Whether a compositing manager runs (owns _NET_WM_CM_S<screen>), as last
    /// read: without one, translucent windows draw over black.
    bool hasCompositor() const;

private:
    void watchScreen(QScreen *screen);
    void notify();
    ScreenInfo describe(QScreen *screen, const core::Rect &primary) const;
    /// The screen's work area in Qt's coordinates.
    QRect workAreaOf(QScreen *screen) const;

    struct RandR;
    std::unique_ptr<RandR> m_randr;
    DefaultsStore *m_defaults;
    core::Signal<> m_changed;
    core::Subscription m_defaultsObservation;
    /// What the window manager reserves, per monitor; none while unknown (no
    /// window manager, or not read yet): Qt's available geometry then.
    std::optional<DesktopReservations> m_reservations;
    /// The docks (desktop coordinates) and the compositor as the desktop
    /// watch last read them; written on its thread.
    mutable std::mutex m_desktopLock;
    std::vector<DockWindow> m_docks;
    bool m_composited = false;
    /// Last: their threads end first, before what they report to goes.
    std::unique_ptr<x11::X11DesktopWatch> m_desktopWatch;
    std::unique_ptr<x11::X11WorkAreaWatch> m_workAreaWatch;
};

} // namespace ferrick::platform
