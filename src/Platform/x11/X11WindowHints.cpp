#include "Platform/x11/X11WindowHints.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace ferrick::platform::x11::X11WindowHints {

namespace {

Display *connection()
{
    // One connection for the process's main thread; a failed open is retried
    // on the next call (the display may not have been up yet).
    static Display *display = nullptr;
    if (!display) {
        installErrorHandler();
        display = XOpenDisplay(nullptr);
    }
    return display;
}

} // namespace

void joinAllDesktops(unsigned long window)
{
    Display *display = connection();
    if (!display || window == 0)
        return;
    X11ErrorTrap trap(display);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom wanted[] = {XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};

    // Keep the states Qt put there (above, …) and add ours.
    std::vector<Atom> atoms;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, state, 0, 64, False, XA_ATOM, &actualType, &actualFormat, &count,
                           &remaining, &data)
            == Success
        && data) {
        if (actualType == XA_ATOM && actualFormat == 32) {
            const auto *existing = reinterpret_cast<const Atom *>(data);
            atoms.assign(existing, existing + count);
        }
        XFree(data);
    }
    for (const Atom atom : wanted) {
        if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
            atoms.push_back(atom);
    }
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(atoms.data()), int(atoms.size()));
    const unsigned long everyDesktop = 0xFFFFFFFFul;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(&everyDesktop), 1);
    trap.errorCode(); // syncs; a window that went away is not an error here
}

} // namespace ferrick::platform::x11::X11WindowHints
