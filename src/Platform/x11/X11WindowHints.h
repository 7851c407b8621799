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

/// The window's WM_TRANSIENT_FOR; 0 when it has none or without an X display.
unsigned long transientFor(unsigned long window);
/// Makes `window` transient for `parent` (WM_TRANSIENT_FOR), or removes the
/// property for 0. Window managers stack a transient above its parent, also
/// above a parent in full-screen mode. X errors are trapped, never fatal.
void setTransientFor(unsigned long window, unsigned long parent);

/// Leaves only the close button in the title bar of a closable window that
/// cannot be resized. The Motif hints Qt sets for such a window take minimise
/// and maximise away in most window managers; openbox draws both anyway and
/// leaves them out only for a toolbar window, so under openbox the window is
/// typed as one (_NET_WM_WINDOW_TYPE_TOOLBAR before Qt's own types). Qt
/// writes its types again whenever the window's flags change: call after
/// each change and before the window is mapped. Does nothing under other
/// window managers or without an X display; X errors are trapped, never fatal.
void showOnlyTheCloseButton(unsigned long window);

/// Fills what the server shows of `window` before the client draws it (a part
/// uncovered by growing it) with pixel 0: clear in a translucent (32-bit)
/// window, black in an opaque one, never the server's white. X errors are
/// trapped, never fatal.
void clearUndrawnArea(unsigned long window);

/// Limits where `window` takes the pointer to the rectangle (window
/// coordinates) through its input shape; pointer events elsewhere go to what
/// lies below, while the window still draws there (a shadow). A width or
/// height of 0 or less gives the whole window back. Does nothing without an
/// X display or XFixes; X errors are trapped, never fatal.
void setInputArea(unsigned long window, int x, int y, int width, int height);

/// Whether the running window manager gives the focus only to a request whose
/// time is newer than the person's last input (GNOME Shell's does): a toolkit's
/// own request carries the last event time it saw, which is old after a
/// shortcut that arrived on another connection. False without an X display.
bool refusesStaleFocusRequests();

} // namespace X11WindowHints

} // namespace ferrick::platform::x11
