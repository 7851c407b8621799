/*
 * Answers from the input driver's own device property, read afresh at each question over a private
 * X connection. When the display or the XInput extension is missing, the connection stays null and
 * each device question gets none.
 */
#include "Platform/x11/XInputNaturalScrolling.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace ferrick::platform {

XInputNaturalScrolling::XInputNaturalScrolling(std::function<std::optional<bool>()> desktop,
                                               const QByteArray &displayName)
    : m_desktop(std::move(desktop))
{
    x11::installErrorHandler();
    m_display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display)
        return;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &opcode, &event, &error)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
        return;
    }
    // Only an existing atom: a server whose driver never made it has no device with the property.
    m_property = XInternAtom(m_display, propertyName, True);
}

XInputNaturalScrolling::~XInputNaturalScrolling()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::optional<bool> XInputNaturalScrolling::deviceSetting(qint64 deviceId)
{
    // XInput2 device ids are 16-bit, and 0 means all devices, not a single one.
    if (!m_display || deviceId <= 0 || deviceId > 0xffff)
        return std::nullopt;
    // Tried again at each question until the atom exists, since a driver may create it after
    // construction, for example with the first device it handles.
    if (m_property == None) {
        m_property = XInternAtom(m_display, propertyName, True);
        if (m_property == None)
            return std::nullopt;
    }
    x11::X11ErrorTrap trap(m_display);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // One 32-bit unit is the smallest length to ask for and covers the single byte used.
    const Status status = XIGetProperty(m_display, int(deviceId), m_property, 0, 1, False, XA_INTEGER, &type, &format,
                                        &items, &after, &data);
    std::optional<bool> setting;
    // A device without the property reports type None and so gives none, not false.
    if (status == Success && trap.errorCode() == 0 && type == XA_INTEGER && format == 8 && items >= 1 && data)
        setting = data[0] != 0;
    if (data)
        XFree(data);
    return setting;
}

} // namespace ferrick::platform
