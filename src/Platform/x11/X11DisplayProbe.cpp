/*
 * Opens a short-lived X connection, asks by name whether the server has the two extensions, and
 * closes it again; a display that does not open leaves the result at its all-false defaults.
 */
#include "Platform/x11/X11DisplayProbe.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

namespace ferrick::platform::X11DisplayProbe {

X11DisplayCapabilities probe(const QByteArray &displayName)
{
    x11::installErrorHandler();
    X11DisplayCapabilities capabilities;
    Display *display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!display)
        return capabilities;
    capabilities.reachable = true;
    int opcode = 0;
    int event = 0;
    int error = 0;
    // The three numbers are required outputs of the call; just its yes or no is kept.
    capabilities.hasXTest = XQueryExtension(display, "XTEST", &opcode, &event, &error);
    capabilities.hasRecord = XQueryExtension(display, "RECORD", &opcode, &event, &error);
    XCloseDisplay(display);
    return capabilities;
}

} // namespace ferrick::platform::X11DisplayProbe
