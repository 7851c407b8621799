#pragma once

#include <QByteArray>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::platform::x11 {

/// Follows, on a thread with its own connection (see X11ListenerThread), what
/// other programs put on the desktop that the hub's windows must allow for:
/// the dock windows (_NET_WM_WINDOW_TYPE_DOCK) among the window manager's
/// clients (_NET_CLIENT_LIST) and whether a compositing manager runs (owns
/// _NET_WM_CM_S<screen>). It reads them at start and again from the server's
/// own events: the client list, a client's type or state, a dock's
/// configuration, mapping or parent, the compositor selection's owner (XFixes).
/// The first reading goes to `changed` while the watch is built, on the
/// builder's thread; each later one that differs from the last, on the
/// watch's thread. So the main thread keeps a copy and never asks the server
/// itself (a busy server answers late; with many windows a full reading takes
/// many trips).
class X11DesktopWatch
{
public:
    struct Dock {
        /// In desktop coordinates (the root window's: origin at the top left
        /// of the whole desktop, y down).
        QRect frame;
        /// Viewable and not _NET_WM_STATE_HIDDEN.
        bool visible = true;

        friend bool operator==(const Dock &, const Dock &) = default;
    };

    struct Reading {
        /// In the order of the window manager's client list.
        std::vector<Dock> docks;
        bool composited = false;

        friend bool operator==(const Reading &, const Reading &) = default;
    };

    using Changed = std::function<void(const Reading &)>;

    /// `displayName` empty: $DISPLAY.
    explicit X11DesktopWatch(Changed changed, const QByteArray &displayName = {});
    ~X11DesktopWatch();
    X11DesktopWatch(const X11DesktopWatch &) = delete;
    X11DesktopWatch &operator=(const X11DesktopWatch &) = delete;

    /// Whether the connection opened and the first reading was made.
    bool isListening() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform::x11
