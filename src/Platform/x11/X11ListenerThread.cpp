#include "Platform/x11/X11ListenerThread.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ferrick::platform::x11 {

/// What the thread and its owner share; the thread keeps it alive when it is
/// left behind.
struct X11ListenerThread::Connection {
    Display *display = nullptr;
    int wakeFd = -1;
    std::atomic<bool> lost{false};
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable changed;
    bool inHandler = false; // guarded by lock
    bool ended = false;     // guarded by lock

    ~Connection()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    static void markLost(Display *, void *self) { static_cast<Connection *>(self)->lost.store(true); }

    /// Lets go of the connection; may wait for the server's answer.
    void close()
    {
        if (!display)
            return;
        if (!lost.load())
            XCloseDisplay(display);
        else
            // Xlib can still hold the broken connection's lock: closing it would
            // wait for ever. Only its descriptor is let go; the server is gone.
            ::close(ConnectionNumber(display));
        display = nullptr;
    }
};

X11ListenerThread::X11ListenerThread(Setup setup, Handler handle, const QByteArray &displayName, Lost lost)
    : m_connection(std::make_shared<Connection>())
{
    installErrorHandler();
    Connection &c = *m_connection;
    c.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    c.display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!c.display || c.wakeFd < 0)
        return;
    // A lost connection is reported, not the end of the process.
    installLostConnectionHandler();
    XSetIOErrorExitHandler(c.display, &Connection::markLost, &c);
    {
        X11ErrorTrap trap(c.display);
        m_listening = setup(c.display) && trap.errorCode() == 0;
    }
    if (!m_listening)
        return;
    m_thread = std::thread([connection = m_connection, handle = std::move(handle), lost = std::move(lost)] {
        run(connection, handle, lost);
        connection->close();
        std::lock_guard guard(connection->lock);
        connection->ended = true;
        connection->changed.notify_all();
    });
}

X11ListenerThread::~X11ListenerThread()
{
    Connection &c = *m_connection;
    if (!m_thread.joinable()) {
        // Nothing was started on the connection: the server has just answered its set-up.
        c.close();
        return;
    }
    c.stopping.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(c.wakeFd, &one, sizeof one);
    bool ended = false;
    {
        std::unique_lock guard(c.lock);
        ended = c.changed.wait_for(guard, threadEndWait, [&] { return c.ended; });
        if (!ended) {
            // A handler under way may use what the owner is about to destroy:
            // it is waited for (its own waits are the owner's to bound).
            c.changed.wait(guard, [&] { return c.ended || !c.inHandler; });
            ended = c.ended;
        }
    }
    if (ended)
        m_thread.join();
    else
        // The server took the connection and stopped answering: the thread
        // keeps the connection and ends whenever the server answers or goes.
        m_thread.detach();
}

bool X11ListenerThread::isListening() const
{
    return m_listening && !m_connection->lost.load();
}

void X11ListenerThread::run(const std::shared_ptr<Connection> &connection, const Handler &handle, const Lost &lost)
{
    Connection &c = *connection;
    pollfd fds[2] = {{ConnectionNumber(c.display), POLLIN, 0}, {c.wakeFd, POLLIN, 0}};
    const auto ended = [&] {
        c.lost.store(true);
        if (lost && !c.stopping.load())
            lost();
    };
    for (;;) {
        while (!c.lost.load() && !c.stopping.load() && XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            {
                std::lock_guard guard(c.lock);
                if (c.stopping.load())
                    return;
                c.inHandler = true;
            }
            {
                X11ErrorTrap trap(c.display);
                handle(c.display, event);
            }
            std::lock_guard guard(c.lock);
            c.inHandler = false;
            c.changed.notify_all();
        }
        if (c.stopping.load())
            return;
        if (c.lost.load())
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
