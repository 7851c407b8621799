/*
 * Opens its own X connection, maps a small window there, gives it the focus and then reads key
 * presses from that connection's event queue. Waits for events share one helper with a deadline,
 * so a missing event ends in failure instead of a hang. The window id is stored only at the end of
 * the constructor, so validity has to be checked before the other methods are called.
 */
#include "X11TestWindow.h"

#include <X11/Xlib.h>

#include <poll.h>

namespace ferrick::testsupport {

namespace {

bool waitForEvent(Display *display, std::chrono::steady_clock::time_point deadline)
{
    // XPending flushes waiting requests and counts events already read into Xlib's queue. It must
    // come before the poll, because a queued event no longer makes the socket readable.
    while (XPending(display) == 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, int(left.count()));
    }
    return true;
}

} // namespace

X11TestWindow::X11TestWindow(const QByteArray &displayName)
{
    m_display = XOpenDisplay(displayName.constData());
    if (!m_display)
        return;
    const int screen = DefaultScreen(m_display);
    const Window window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 10, 10, 200, 100, 0,
                                              BlackPixel(m_display, screen), WhitePixel(m_display, screen));
    XSelectInput(m_display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(m_display, window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool mapped = false;
    // Other structure events may come first and are dropped. The server rejects focusing a window
    // that is not viewable, so MapNotify has to be seen before the focus request.
    while (!mapped && waitForEvent(m_display, deadline)) {
        XEvent event;
        XNextEvent(m_display, &event);
        mapped = event.type == MapNotify;
    }
    if (!mapped)
        return;
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    XSync(m_display, False);
    m_window = window;
}

X11TestWindow::~X11TestWindow()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::vector<unsigned> X11TestWindow::pressesUntil(unsigned keycode, std::chrono::milliseconds timeout)
{
    std::vector<unsigned> presses;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (waitForEvent(m_display, deadline)) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != KeyPress)
            continue;
        presses.push_back(event.xkey.keycode);
        if (event.xkey.keycode == keycode)
            return presses;
    }
    // Presses gathered before the timeout are dropped, so an empty result means the awaited key
    // did not come.
    return {};
}

bool X11TestWindow::grabKeyboard()
{
    const bool grabbed = XGrabKeyboard(m_display, m_window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    XSync(m_display, False);
    return grabbed;
}

void X11TestWindow::releaseKeyboard()
{
    XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
}

void X11TestWindow::clearInputFocus()
{
    XSetInputFocus(m_display, None, RevertToNone, CurrentTime);
    XSync(m_display, False);
}

unsigned X11TestWindow::keycode(const char *keysymName) const
{
    return XKeysymToKeycode(m_display, XStringToKeysym(keysymName));
}

} // namespace ferrick::testsupport
