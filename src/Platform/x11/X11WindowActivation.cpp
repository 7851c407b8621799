/*
 * Finds the active window, asks the window manager to activate another one, and checks whether
 * that has taken effect. All of it shares one connection opened in the constructor; without a
 * display the queries answer none or false. Activation is only a request, so a caller that needs
 * the outcome has to ask isActive afterwards. A small helper window supplies the server timestamps
 * that such requests carry.
 */
#include "Platform/x11/X11WindowActivation.h"

#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11Properties.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ferrick::platform {

namespace {

// A focus window may be a child of the top-level window that is active
// (toolkits put the focus on an inner window); walk up at most this far.
constexpr int maxAncestorSteps = 32;

} // namespace

X11WindowActivation::X11WindowActivation(qint64 ownProcessId, const QByteArray &displayName)
    : m_ownProcessId(ownProcessId)
{
    x11::installErrorHandler();
    m_display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display)
        return;
    // An input-only window whose property changes give server timestamps.
    XSetWindowAttributes attributes{};
    // Without this mask the server would send no PropertyNotify for the window, and serverTime
    // would wait forever.
    attributes.event_mask = PropertyChangeMask;
    m_timeWindow = XCreateWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
}

X11WindowActivation::~X11WindowActivation()
{
    if (!m_display)
        return;
    if (m_timeWindow)
        XDestroyWindow(m_display, m_timeWindow);
    XCloseDisplay(m_display);
}

std::optional<quint64> X11WindowActivation::ewmhActiveWindow()
{
    if (!m_display)
        return std::nullopt;
    x11::X11ErrorTrap trap(m_display);
    const Atom active = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    const auto window = x11::readLongProperty(m_display, DefaultRootWindow(m_display), active, XA_WINDOW);
    // A window manager may set the property to None when nothing is active, so that value counts
    // as no window.
    if (trap.errorCode() != 0 || !window || *window == None)
        return std::nullopt;
    return quint64(*window);
}

std::optional<quint64> X11WindowActivation::activeWindow()
{
    const std::optional<quint64> window = ewmhActiveWindow();
    if (!window)
        return std::nullopt;
    x11::X11ErrorTrap trap(m_display);
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    const auto pid = x11::readLongProperty(m_display, Window(*window), pidAtom, XA_CARDINAL);
    if (trap.errorCode() != 0)
        return std::nullopt;
    // Our own window is reported as none. A window without a process id is still returned, since
    // nothing shows that it is ours.
    if (pid && qint64(*pid) == m_ownProcessId)
        return std::nullopt;
    return window;
}

unsigned long X11WindowActivation::serverTime()
{
    // Appending nothing to a property still sends PropertyNotify with the
    // server's current time.
    const Atom atom = XInternAtom(m_display, "_ONDREL_TIMESTAMP", False);
    XChangeProperty(m_display, m_timeWindow, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    // Blocks until the event arrives, so callers first check that both the display and the helper
    // window exist. XWindowEvent takes only matching events and leaves others queued.
    XWindowEvent(m_display, m_timeWindow, PropertyChangeMask, &event);
    return event.xproperty.time;
}

std::optional<std::uint32_t> X11WindowActivation::currentTime()
{
    if (!m_display || !m_timeWindow)
        return std::nullopt;
    return std::uint32_t(serverTime());
}

bool X11WindowActivation::activate(quint64 window)
{
    if (!m_display || !m_timeWindow)
        return false;
    x11::X11ErrorTrap trap(m_display);
    XWindowAttributes attributes;
    // The window may have been closed since the caller learned its id; asking for its attributes
    // finds that out before a request is sent.
    if (!XGetWindowAttributes(m_display, Window(window), &attributes) || trap.errorCode() != 0)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // source: a pager, which acts for the person
    event.xclient.data.l[1] = long(serverTime());
    // A current server time keeps the window manager from treating the request as older than the
    // person's latest input.
    event.xclient.data.l[2] = 0;
    XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    // True means that the request was sent without an X error, not that the window is active.
    return trap.errorCode() == 0;
}

bool X11WindowActivation::isActive(quint64 window)
{
    const std::optional<quint64> active = ewmhActiveWindow();
    if (!active || *active != window)
        return false;
    x11::X11ErrorTrap trap(m_display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    const Window root = DefaultRootWindow(m_display);
    // Both signs must agree: the window manager names the window as active, and the input focus
    // lies on it or on a descendant. The climb ends without a match at the root, or at None or
    // PointerRoot, which are not real windows.
    for (int step = 0; step < maxAncestorSteps && focus != None && focus != PointerRoot && focus != root; ++step) {
        if (focus == Window(window))
            return trap.errorCode() == 0;
        Window rootReturn = None, parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, focus, &rootReturn, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

bool X11WindowActivation::isKeyHeld()
{
    if (!m_display)
        return false;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    // The server returns one bit per keycode, and X keycodes start at 8: keycode 38 is bit 6 of
    // byte 4.
    for (int code = 8; code < 256; ++code) {
        if (!(keys[code / 8] & (1 << (code % 8))))
            continue;
        const KeySym sym = XkbKeycodeToKeysym(m_display, KeyCode(code), 0, 0);
        // Held modifiers such as Shift or Alt do not count. A keycode without a symbol is no
        // modifier, so it counts as a held key.
        if (!IsModifierKey(sym))
            return true;
    }
    return false;
}

} // namespace ferrick::platform
