#include "Platform/x11/X11ListenerThread.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ferrick::platform::x11 {

void X11ListenerThread::markLost(Display *, void *self)
{
    static_cast<X11ListenerThread *>(self)->m_lost.store(true);
}

X11ListenerThread::X11ListenerThread(Setup setup, Handler handle, const QByteArray &displayName, Lost lost)
{
    installErrorHandler();
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display || m_wakeFd < 0)
        return;
    // A lost connection is reported, not the end of the process.
    installLostConnectionHandler();
    XSetIOErrorExitHandler(m_display, &X11ListenerThread::markLost, this);
    {
        X11ErrorTrap trap(m_display);
        m_listening = setup(m_display) && trap.errorCode() == 0;
    }
    if (!m_listening)
        return;
    m_thread = std::thread([this, handle = std::move(handle), lost = std::move(lost)] { run(handle, lost); });
}

X11ListenerThread::~X11ListenerThread()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_display && !m_lost.load())
        XCloseDisplay(m_display);
    else if (m_display)
        // Xlib can still hold the broken connection's lock: closing it would
        // wait for ever. Only its descriptor is let go; the server is gone.
        ::close(ConnectionNumber(m_display));
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void X11ListenerThread::run(Handler handle, Lost lost)
{
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const auto ended = [&] {
        m_lost.store(true);
        if (lost)
            lost();
    };
    for (;;) {
        while (!m_lost.load() && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            X11ErrorTrap trap(m_display);
            handle(m_display, event);
        }
        if (m_lost.load())
            return ended(); // Xlib found the connection broken
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return ended(); // the server went away
    }
}

} // namespace ferrick::platform::x11
