#include "Platform/x11/X11WindowHints.h"

#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11Properties.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shapeconst.h>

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

/// The name the running window manager gives itself (_NET_WM_NAME on its
/// _NET_SUPPORTING_WM_CHECK window); empty when unknown.
QByteArray windowManagerName(Display *display)
{
    const Window root = DefaultRootWindow(display);
    const auto check
        = readLongProperty(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    if (!check)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QByteArray name;
    if (XGetWindowProperty(display, Window(*check), XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &after, &data)
            == Success
        && data && format == 8)
        name = QByteArray(reinterpret_cast<const char *>(data), int(count));
    if (data)
        XFree(data);
    return name;
}

} // namespace

void showOnlyTheCloseButton(unsigned long window)
{
    Display *display = connection();
    if (!display || window == 0)
        return;
    X11ErrorTrap trap(display);
    if (windowManagerName(display) == "Openbox") {
        const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        const Atom toolbar = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLBAR", False);
        std::vector<unsigned long> types = readLongList(display, window, property, XA_ATOM);
        if (types.empty() || types.front() != toolbar) {
            types.erase(std::remove(types.begin(), types.end(), toolbar), types.end());
            types.insert(types.begin(), toolbar);
            XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(types.data()), int(types.size()));
        }
    }
    trap.errorCode(); // syncs; a window that went away is not an error here
}

bool refusesStaleFocusRequests()
{
    Display *display = connection();
    if (!display)
        return false;
    X11ErrorTrap trap(display);
    const QByteArray name = windowManagerName(display);
    return name == "GNOME Shell" || name.startsWith("Mutter");
}

void clearUndrawnArea(unsigned long window)
{
    Display *display = connection();
    if (!display || window == 0)
        return;
    X11ErrorTrap trap(display);
    XSetWindowBackground(display, window, 0);
    trap.errorCode(); // syncs
}

void setInputArea(unsigned long window, int x, int y, int width, int height)
{
    Display *display = connection();
    int eventBase = 0;
    int errorBase = 0;
    if (!display || window == 0 || !XFixesQueryExtension(display, &eventBase, &errorBase))
        return;
    X11ErrorTrap trap(display);
    if (width <= 0 || height <= 0) {
        // No region: the input shape is the window's own again.
        XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, 0);
    } else {
        XRectangle area{short(x), short(y), static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
        const XserverRegion region = XFixesCreateRegion(display, &area, 1);
        XFixesSetWindowShapeRegion(display, window, ShapeInput, 0, 0, region);
        XFixesDestroyRegion(display, region);
    }
    trap.errorCode(); // syncs; a window that went away is not an error here
}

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
    std::vector<unsigned long> atoms = readLongList(display, window, state, XA_ATOM);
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

unsigned long transientFor(unsigned long window)
{
    Display *display = connection();
    if (!display || window == 0)
        return 0;
    X11ErrorTrap trap(display);
    const unsigned long parent = readLongProperty(display, window, XA_WM_TRANSIENT_FOR, XA_WINDOW).value_or(0);
    return trap.errorCode() == 0 ? parent : 0;
}

void setTransientFor(unsigned long window, unsigned long parent)
{
    Display *display = connection();
    if (!display || window == 0)
        return;
    X11ErrorTrap trap(display);
    if (parent != 0)
        XSetTransientForHint(display, window, parent);
    else
        XDeleteProperty(display, window, XA_WM_TRANSIENT_FOR);
    trap.errorCode(); // syncs; a window that went away is not an error here
}

} // namespace ferrick::platform::x11::X11WindowHints
