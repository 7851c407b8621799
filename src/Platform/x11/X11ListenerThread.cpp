#include "Platform/x11/X11ListenerThread.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ferrick::platform::x11 {

X11ListenerThread::X11ListenerThread(Setup setup, Handler handle, const QByteArray &displayName)
{
    installErrorHandler();
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display || m_wakeFd < 0)
        return;
    {
        X11ErrorTrap trap(m_display);
        m_listening = setup(m_display) && trap.errorCode() == 0;
    }
    if (!m_listening)
        return;
    m_thread = std::thread([this, handle = std::move(handle)] { run({}, handle); });
}

X11ListenerThread::~X11ListenerThread()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_display)
        XCloseDisplay(m_display);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void X11ListenerThread::run(Setup, Handler handle)
{
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            X11ErrorTrap trap(m_display);
            handle(m_display, event);
        }
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & (POLLERR | POLLHUP))
            return; // the server went away
    }
}

} // namespace ferrick::platform::x11
