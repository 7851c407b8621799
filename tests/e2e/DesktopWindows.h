#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

typedef struct _XDisplay Display;

namespace ferrick::e2e {

class CompositorFrame;

/// One window as a person would see it on the desktop.
struct WindowInfo {
    /// The client's own window (what _NET_WM_PID and WM_CLASS are set on).
    unsigned long id = 0;
    /// The child of the root that holds it: the window manager's frame, or the
    /// window itself when it is not reparented (override-redirect popups).
    unsigned long topLevel = 0;
    pid_t pid = 0; ///< _NET_WM_PID; 0 when unset
    QString instanceName; ///< WM_CLASS, first part
    QString className;    ///< WM_CLASS, second part
    QString title;        ///< _NET_WM_NAME, else WM_NAME
    /// The client window's area in root coordinates (frame not included).
    QRect geometry;
    bool isViewable = false; ///< mapped, and so is every ancestor
    bool isOverrideRedirect = false;
    bool isManaged = false; ///< has WM_STATE (the window manager took it)
    QStringList windowTypes; ///< _NET_WM_WINDOW_TYPE atom names
    QStringList states;      ///< _NET_WM_STATE atom names
    /// What the window manager lets the person do with it (_NET_WM_ALLOWED_ACTIONS atom names).
    QStringList allowedActions;
    /// Decorations the window manager added around it (_NET_FRAME_EXTENTS).
    QMargins frameExtents;
    /// The _MOTIF_WM_HINTS decorations field; none when the hint is unset.
    std::optional<unsigned long> motifDecorations;

    /// Shown without a title bar or border: override-redirect, or a frame of
    /// zero extents, or Motif hints asking for no decorations.
    bool isFrameless() const;
    bool hasWindowType(const char *atomName) const;
    /// One line for failure messages.
    QString describe() const;
};

/// Looks at the private desktop through its own Xlib connection: windows,
/// monitors, the tray host and pixels. Every wait re-checks its condition on
/// each X event and at least every 50 ms (window properties of other clients
/// send no events to us) until the deadline; none sleeps a fixed time.
class DesktopWindows
{
public:
    explicit DesktopWindows(const QByteArray &displayName);
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows &) = delete;
    DesktopWindows &operator=(const DesktopWindows &) = delete;

    bool isConnected() const { return m_display != nullptr; }
    Display *display() const { return m_display; }

    /// Every child of the root as a person would see it: for a frame, the
    /// client inside it; in stacking order, bottom first.
    QList<WindowInfo> topLevelWindows();
    /// The windows with _NET_WM_PID `pid`.
    QList<WindowInfo> windowsOf(pid_t pid);

    /// Waits for a top-level window for which `matches` holds.
    std::optional<WindowInfo> waitForWindow(const std::function<bool(const WindowInfo &)> &matches,
                                            std::chrono::milliseconds timeout);
    /// As waitForWindow, among the windows of process `pid` only. A top-level
    /// whose client names another process is not looked at again, so each
    /// look costs the X server a few requests instead of every window's
    /// properties: a benchmark's observer takes little from what it times.
    std::optional<WindowInfo> waitForWindowOf(pid_t pid, const std::function<bool(const WindowInfo &)> &matches,
                                              std::chrono::milliseconds timeout);
    /// Waits until no top-level window matches.
    bool waitForNoWindow(const std::function<bool(const WindowInfo &)> &matches, std::chrono::milliseconds timeout);
    /// Waits until `condition` holds, processing X events in between.
    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

    /// Where a dock or task bar shows `window`'s button (_NET_WM_ICON_GEOMETRY,
    /// root coordinates); none until one is published.
    std::optional<QRect> iconGeometry(unsigned long window);

    /// True when keyboard input goes to `window` (X input focus on it or inside it).
    bool hasInputFocus(const WindowInfo &window);
    /// The managed client windows in the window manager's own stacking order
    /// (_NET_CLIENT_LIST_STACKING), bottom first; empty when it publishes none.
    QList<unsigned long> clientStacking();
    /// Whether the window manager stacks client `upper` above client `lower`
    /// (both in its stacking list).
    bool isStackedAbove(unsigned long upper, unsigned long lower);
    /// The window the window manager names active (_NET_ACTIVE_WINDOW); 0 when none.
    unsigned long activeWindow();
    /// The client's WM_TRANSIENT_FOR; 0 when it has none.
    unsigned long transientFor(unsigned long window);
    /// Waits until keyboard input goes to `window`. A window is given the focus
    /// a little after it shows (the window manager answers its request), and a
    /// key pressed before then goes elsewhere.
    bool waitForInputFocus(const WindowInfo &window, std::chrono::milliseconds timeout);

    /// The RandR monitors (what Qt turns into screens), primary first.
    QList<QRect> monitors();
    QRect screenGeometry() const;

    /// The root window's pixels in `area` (root coordinates, clipped to the
    /// screen); what the compositor shows, from a frame it drew after the
    /// call began where it shows one within two seconds (CompositorFrame).
    /// Null on failure.
    QImage grab(const QRect &area);
    QImage grabScreen() { return grab(screenGeometry()); }
    /// Waits until `area` looks the same in several grabs in a row (an
    /// animation or a fade has ended).
    bool waitUntilStill(const QRect &area, std::chrono::milliseconds timeout);
    /// Saves `image` as "<build>/e2e-screenshots/<name>.png"; returns the path,
    /// empty on failure.
    static QString saveScreenshot(const QImage &image, const QString &name);

    // The tray host (XEmbed system tray).

    /// The window owning _NET_SYSTEM_TRAY_S0; none without a tray host.
    std::optional<unsigned long> trayOwner();
    /// The window owning the selection named `selection` ("XdndSelection" while a drag runs); none without one.
    std::optional<unsigned long> selectionOwner(const char *selection);
    /// The icons embedded in the tray host: client windows inside the host's
    /// top-level windows (WM_CLASS "trayer"), with their root geometry.
    QList<WindowInfo> trayIcons();
    std::optional<WindowInfo> waitForTrayIcon(const std::function<bool(const WindowInfo &)> &matches,
                                              std::chrono::milliseconds timeout);
    /// Waits for a viewable popup menu of `pid`: a popup or drop-down menu
    /// window, or any other override-redirect window but a tooltip; one other
    /// than the window `except` (a submenu beside its menu) when given.
    std::optional<WindowInfo> waitForPopupMenu(pid_t pid, std::chrono::milliseconds timeout,
                                               unsigned long except = 0);

    /// Every top-level window that is viewable or names its process, and every
    /// tray icon, one per line (for failure messages).
    QString describeAll();

private:
    /// grab() without waiting for a frame: what the screen shows now.
    QImage grabShown(const QRect &area);
    std::optional<WindowInfo> inspect(unsigned long window, unsigned long topLevel);
    void drainEvents();

    Display *m_display = nullptr;
    std::unique_ptr<CompositorFrame> m_frame;
};

/// How many pixels of two images of one area differ (every pixel when the sizes differ).
int differingPixels(const QImage &a, const QImage &b);

} // namespace ferrick::e2e
