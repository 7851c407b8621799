/*
 * Answers how long the desktop has had no input by asking the X server afresh on each call.
 * Availability is settled once, on the first question, and later calls reuse that connection and
 * result; an unknown idle time is none, never zero.
 */
#include "Platform/x11/X11UserIdleTime.h"

#include "Platform/Logger.h"
#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <QString>

#include <utility>

namespace ferrick::platform {

namespace {

const Logger &log()
{
    static const Logger logger(QStringLiteral("app.ferrick.platform"), QStringLiteral("platform.idle.x11"));
    return logger;
}

} // namespace

X11UserIdleTime::X11UserIdleTime(const QByteArray &displayName)
    : m_displayName(displayName)
{
}

X11UserIdleTime::~X11UserIdleTime()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool X11UserIdleTime::isAvailable()
{
    // The flag is set before the attempt, so a failed opening is remembered too: later calls
    // neither retry nor log the notice again, and fall through to the return below.
    if (!std::exchange(m_opened, true)) {
        x11::installErrorHandler();
        m_display = x11::openDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
        if (!m_display) {
            log().notice(QStringLiteral("no X display: the desktop's idle time is unknown"));
            return false;
        }
        int eventBase = 0;
        int errorBase = 0;
        m_hasExtension = XScreenSaverQueryExtension(m_display, &eventBase, &errorBase) != 0;
        if (!m_hasExtension)
            log().notice(
                QStringLiteral("the X server has no screen saver extension: the desktop's idle time is unknown"));
    }
    return m_display != nullptr && m_hasExtension;
}

std::optional<double> X11UserIdleTime::secondsSinceLastInput()
{
    if (!isAvailable())
        return std::nullopt;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return std::nullopt;
    x11::X11ErrorTrap trap(m_display);
    const Status status = XScreenSaverQueryInfo(m_display, DefaultRootWindow(m_display), info);
    // Copied before the structure is freed, and trusted only once the error check below has
    // passed; 1500 ms then becomes 1.5 seconds.
    const unsigned long idleMs = info->idle;
    XFree(info);
    if (trap.errorCode() != 0 || status == 0)
        return std::nullopt;
    return double(idleMs) / 1000.0;
}

} // namespace ferrick::platform
