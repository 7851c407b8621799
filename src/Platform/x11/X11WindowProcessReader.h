#pragma once

#include <X11/Xlib.h>

#include <QtGlobal>

#include <optional>

namespace ferrick::platform::x11 {

/// Which process made a window: its _NET_WM_PID, else the process the X
/// Resource extension knows for the window's client (Tk and other toolkits set
/// no _NET_WM_PID). Every reader of a window's process uses this one.
class X11WindowProcessReader final
{
public:
    /// Interns the atom and asks once whether the server has the extension.
    explicit X11WindowProcessReader(Display *display);

    /// None when neither knows (a client of another machine, a server without
    /// the extension, a window that is gone). Errors are the caller's to trap.
    std::optional<qint64> processOf(Display *display, Window window) const;

private:
    Atom m_wmPid = None;
    bool m_hasResourceExtension = false;
};

} // namespace ferrick::platform::x11
