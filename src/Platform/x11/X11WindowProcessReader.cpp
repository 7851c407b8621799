/*
 * Tries the window's own property first and falls back to the X Resource extension, whose presence
 * is asked once at construction.
 */
#include "Platform/x11/X11WindowProcessReader.h"

#include "Platform/x11/X11Properties.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

namespace ferrick::platform::x11 {

X11WindowProcessReader::X11WindowProcessReader(Display *display)
    : m_wmPid(XInternAtom(display, "_NET_WM_PID", False))
{
    int event = 0, error = 0;
    m_hasResourceExtension = XResQueryExtension(display, &event, &error);
}

std::optional<qint64> X11WindowProcessReader::processOf(Display *display, Window window) const
{
    // A value of 0 counts as no answer and falls through; the mask keeps the 32 bits a format-32
    // item really has.
    if (const auto pid = readLongProperty(display, window, m_wmPid, XA_CARDINAL); pid && *pid > 0)
        return qint64(*pid & 0xFFFFFFFFul);
    if (m_hasResourceExtension)
        return resourceProcessId(display, window);
    return std::nullopt;
}

} // namespace ferrick::platform::x11
