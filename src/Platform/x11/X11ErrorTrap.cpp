/*
 * Routes Xlib's process-wide error callbacks to the trap armed for the failing display on the
 * current thread. Traps form a per-thread stack through `m_previous`, so they must end in reverse
 * order of their creation.
 */
#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <mutex>

namespace ferrick::platform::x11 {

namespace {
thread_local X11ErrorTrap *currentTrap = nullptr;
XErrorHandler previousHandler = nullptr;
} // namespace

int trapError(Display *display, void *event)
{
    auto *e = static_cast<XErrorEvent *>(event);
    // The innermost trap for this display takes the error; traps for other displays are passed
    // over. An error with no matching trap goes to the earlier handler.
    for (X11ErrorTrap *trap = currentTrap; trap; trap = trap->m_previous) {
        if (trap->m_display == display) {
            if (trap->m_errorCode == 0)
                trap->m_errorCode = e->error_code;
            return 0;
        }
    }
    if (previousHandler)
        return previousHandler(display, e);
    return 0;
}

namespace {
int handler(Display *display, XErrorEvent *event)
{
    return trapError(display, event);
}
} // namespace

void installErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        previousHandler = XSetErrorHandler(handler);
    });
}

void installLostConnectionHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetIOErrorHandler([](Display *) { return 0; }); });
}

Display *openDisplay(const char *name)
{
    installLostConnectionHandler();
    Display *display = XOpenDisplay(name);
    if (display)
        XSetIOErrorExitHandler(display, [](Display *, void *) {}, nullptr);
    return display;
}

X11ErrorTrap::X11ErrorTrap(Display *display)
    : m_display(display)
    , m_previous(currentTrap)
{
    currentTrap = this;
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors arrive after their requests, so the sync must come before the trap is unlinked, or
    // late ones would miss it.
    if (m_display)
        XSync(m_display, False);
    currentTrap = m_previous;
}

int X11ErrorTrap::errorCode()
{
    XSync(m_display, False);
    return m_errorCode;
}

} // namespace ferrick::platform::x11
