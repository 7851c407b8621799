#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"

#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// One connected display as the hub sees it, in the hub's screen coordinates
/// (points, origin at the bottom left of the primary screen, y growing upward).
struct ScreenInfo {
    /// The display's current number (the RandR output id; changes on replug).
    quint32 displayNumber = 0;
    /// The connector name ("HDMI-1"), or Qt's screen name without RandR.
    QString name;
    core::Rect frame;
    /// The height the camera housing covers at the top; 0 without a notch.
    double safeAreaTop = 0;
    /// The menu-bar areas left and right of the housing; absent without a notch.
    std::optional<core::Rect> auxiliaryTopLeftArea;
    std::optional<core::Rect> auxiliaryTopRightArea;
    /// Hardware identity from the EDID; 0xFFFFFFFF where unknown.
    quint32 vendor = 0xFFFFFFFFu;
    quint32 model = 0xFFFFFFFFu;
    quint32 serial = 0xFFFFFFFFu;
    bool isPrimary = false;
    /// The part of the frame not covered by docks and panels (the desktop's
    /// work area); absent: the whole frame.
    std::optional<core::Rect> workArea;

    /// The work area, or the frame without one.
    core::Rect visibleFrame() const { return workArea.value_or(frame); }

    friend bool operator==(const ScreenInfo &, const ScreenInfo &) = default;
};

/// A simulated camera housing on one display. X11 displays have none, so the
/// notch path is exercised through configuration:
///   environment ONDREL_SIMULATED_NOTCH, else the defaults string
///   "ondrel.screen.simulatedNotch", with the syntax
///     <output>=<inset>[x<width>] { ";" <output>=<inset>[x<width>] }
///   where <output> is a connector name or "*" (every display), <inset> the
///   housing's height and <width> its width in points (default 200), e.g.
///   "*=32" or "HDMI-1=38x220;DP-2=32". Nothing configured: no notch anywhere.
struct SimulatedNotch {
    double inset = 0;
    double width = 200;

    friend bool operator==(const SimulatedNotch &, const SimulatedNotch &) = default;
};

namespace SimulatedNotchConfig {
inline constexpr const char *environmentVariable = "ONDREL_SIMULATED_NOTCH";
inline const QString defaultsKey = QStringLiteral("ondrel.screen.simulatedNotch");

/// Parses the configuration; malformed entries are skipped (reported through
/// `rejected`), an inset of 0 or below means no housing on that output.
QList<std::pair<QString, SimulatedNotch>> parse(const QString &text, QStringList *rejected = nullptr);
/// The housing configured for `outputName` ("*" matches every output; an
/// exact name wins over "*").
std::optional<SimulatedNotch> lookup(const QList<std::pair<QString, SimulatedNotch>> &entries,
                                     const QString &outputName);
/// Puts a housing on `screen`: the inset and the two side areas of the top
/// band, leaving `notch.width` points free in the middle.
void apply(ScreenInfo &screen, const SimulatedNotch &notch);
} // namespace SimulatedNotchConfig

/// Conversion between Qt's global coordinates (origin top left of the virtual
/// desktop, y down) and the hub's (origin bottom left of the primary screen,
/// y up). `primaryQtGeometry` is the primary screen's Qt geometry, as
/// (x, y, width, height).
namespace ScreenCoordinates {
core::Rect fromQt(double x, double y, double width, double height, const core::Rect &primaryQtGeometry);
/// The Qt top-left geometry of `rect`, as a Rect whose origin is the top left.
core::Rect toQt(const core::Rect &rect, const core::Rect &primaryQtGeometry);
core::Point pointFromQt(double x, double y, const core::Rect &primaryQtGeometry);
} // namespace ScreenCoordinates

/// A dock window on the desktop (a window of type _NET_WM_WINDOW_TYPE_DOCK),
/// in the same coordinates as the screens it is measured against.
struct DockWindow {
    core::Rect frame;
    /// Mapped and not hidden: a hidden dock takes no room.
    bool visible = true;

    friend bool operator==(const DockWindow &, const DockWindow &) = default;
};

/// The room ordinary windows may use on a screen. A dock that reserves no
/// room (no strut, so the desktop's work area runs under it) still covers
/// what lies beneath it; a window placed there would hide the dock.
namespace WindowRoom {
/// How far from a screen edge a dock may end and still sit on that edge.
inline constexpr double edgeTolerance = 1;
/// The work area of the screen of `frame` without, for each visible dock
/// on an edge of that screen, the band along that edge as deep as the dock
/// (the whole edge, as a strut would reserve it). A dock on two edges (in a
/// corner) takes the shallower band; a dock on no edge takes nothing. Docks
/// that would leave no room at all are ignored: the work area then.
core::Rect usable(const core::Rect &frame, const core::Rect &workArea, const std::vector<DockWindow> &docks);
} // namespace WindowRoom

/// Room reserved along the desktop's edges by one window (a panel, a dock,
/// a top bar), as _NET_WM_STRUT_PARTIAL gives it: in desktop coordinates (the
/// root window's: origin at the top left of the whole desktop, y down), each
/// edge's depth measured from that edge of the whole desktop, and the span
/// along the edge it covers (first and last pixel, both included).
struct Strut {
    int left = 0, right = 0, top = 0, bottom = 0;
    int leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    int topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;

    /// A strut of the older _NET_WM_STRUT, which covers whole edges.
    static Strut wholeEdges(int left, int right, int top, int bottom, QSize desktop);

    friend bool operator==(const Strut &, const Strut &) = default;
};

/// What the window manager says about the room left for windows, read from
/// the root window and its clients (see `WorkAreas`).
struct DesktopReservations {
    /// The root window's size.
    QSize desktop;
    /// The struts of the windows the window manager manages.
    std::vector<Strut> struts;
    /// The work areas the window manager publishes per monitor
    /// (_GTK_WORKAREAS_D<desktop>), in desktop coordinates; empty when it
    /// publishes none. They include what it reserves itself without a window
    /// of its own (a shell's top bar drawn by the compositor).
    std::vector<QRect> publishedAreas;

    friend bool operator==(const DesktopReservations &, const DesktopReservations &) = default;
};

/// Per-monitor work areas. The desktop's one _NET_WORKAREA is a single
/// rectangle for all monitors together, so a top bar on one monitor takes the
/// same band off every other monitor beside it; each monitor's own area comes
/// from what is reserved on that monitor instead.
namespace WorkAreas {
/// The work area of each monitor (frames in desktop coordinates, results in
/// the same order and coordinates):
/// - a published area whose centre lies on the monitor, clipped to it, when
///   the window manager publishes per-monitor areas;
/// - otherwise the monitor without the band of each strut that reaches it: a
///   top strut whose span meets the monitor's columns and whose depth goes
///   below the monitor's top edge moves that edge down to the strut's depth,
///   and the same for the other edges. A strut that would leave the monitor
///   no room is ignored on that monitor.
std::vector<QRect> perMonitor(const std::vector<QRect> &monitors, const DesktopReservations &reservations);
} // namespace WorkAreas

/// The connected displays. Main thread only.
class ScreenService
{
public:
    virtual ~ScreenService() = default;
    ScreenService(const ScreenService &) = delete;
    ScreenService &operator=(const ScreenService &) = delete;

    /// Every connected display, the primary first; empty without a display.
    virtual QList<ScreenInfo> screens() const = 0;
    /// The display the user works on (the primary); none without a display.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;
    /// The display under the pointer; none when unknown.
    virtual std::optional<ScreenInfo> screenUnderPointer() const = 0;
    /// Calls `handler` on the main thread after displays were added, removed,
    /// moved or resized, a display's work area changed (a panel reserving
    /// room, or giving it back), or the simulated housing configuration changed.
    [[nodiscard]] virtual core::Subscription observeScreenParametersChanged(std::function<void()> handler) = 0;
    /// The room ordinary windows may use on `screen` (see WindowRoom): its
    /// visible frame without the docks that reserve no room. The base has no
    /// docks to read and answers the visible frame.
    virtual core::Rect roomForWindows(const ScreenInfo &screen) const { return screen.visibleFrame(); }
    /// The primary screen's geometry in Qt's global coordinates (those of the
    /// window manager's window frames), for ScreenCoordinates; the base puts
    /// the main screen at the origin.
    virtual core::Rect primaryQtGeometry() const
    {
        const std::optional<ScreenInfo> main = mainScreen();
        return main ? core::Rect{{0, 0}, main->frame.size} : core::Rect{};
    }
    /// Every display's frame in Qt's global coordinates.
    std::vector<QRect> qtFrames() const;

protected:
    ScreenService() = default;
};

} // namespace ferrick::platform
