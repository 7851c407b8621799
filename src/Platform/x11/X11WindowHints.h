#pragma once

namespace ferrick::platform::x11 {

/// Window-manager hints Qt has no API for. Main thread only; uses a connection
/// of its own, opened on first use and kept for the process.
namespace X11WindowHints {

/// Puts an unmapped top-level window on every virtual desktop and out of task
/// bars and pagers (_NET_WM_STATE sticky, skip-taskbar, skip-pager and
/// _NET_WM_DESKTOP 0xFFFFFFFF). A window manager reads these when the window is
/// mapped and drops them when it is withdrawn, so call it before every show.
/// Does nothing without an X display; X errors are trapped, never fatal.
void joinAllDesktops(unsigned long window);

} // namespace X11WindowHints

} // namespace ferrick::platform::x11
