#pragma once

#include "Platform/ScreenService.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform::x11 {

/// Follows what the window manager reserves along the desktop's edges, on a
/// thread with its own connection (see X11ListenerThread): the struts
/// (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT) of the windows in its
/// _NET_CLIENT_LIST and the per-monitor work areas it publishes
/// (_GTK_WORKAREAS_D<current desktop>). It reads them at start and again
/// after each change: the client list, a client's strut, the current
/// desktop, the published areas or the root window's size. Each reading that
/// differs from the last goes to `changed`, on that thread; none (no window
/// manager lists its clients) means nothing is known.
class X11WorkAreaWatch
{
public:
    using Changed = std::function<void(const std::optional<DesktopReservations> &)>;

    explicit X11WorkAreaWatch(Changed changed);
    ~X11WorkAreaWatch();
    X11WorkAreaWatch(const X11WorkAreaWatch &) = delete;
    X11WorkAreaWatch &operator=(const X11WorkAreaWatch &) = delete;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ferrick::platform::x11
