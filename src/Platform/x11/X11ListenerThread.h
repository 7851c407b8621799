#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace ferrick::platform::x11 {

/// A thread with its own X connection that blocks on the connection (and a
/// wake-up descriptor) and hands each event to `handle`, on that thread. It
/// never polls on a timer. `setup` runs first on the thread's connection and
/// returns false when the facility is missing (the thread then ends). The
/// display is `displayName`, or $DISPLAY when it is empty. When the
/// connection is lost (the server went away), `lost` runs once on the thread,
/// which then ends; Xlib's default of ending the process is replaced for this
/// connection.
///
/// The destructor stops the thread, which closes its connection itself, and
/// waits for that at most `threadEndWait` (closing waits for the server's
/// answer): a server that stopped answering never holds the caller (the main
/// thread at quit) longer. A thread that has not ended by then is left behind
/// with the connection, and calls nothing any more; a `handle` under way is
/// waited for, since it may use what the caller is about to destroy.
class X11ListenerThread
{
public:
    using Setup = std::function<bool(Display *)>;
    using Handler = std::function<void(Display *, XEvent &)>;
    using Lost = std::function<void()>;

    static constexpr std::chrono::milliseconds threadEndWait{2000};

    X11ListenerThread(Setup setup, Handler handle, const QByteArray &displayName = {}, Lost lost = {});
    ~X11ListenerThread();
    X11ListenerThread(const X11ListenerThread &) = delete;
    X11ListenerThread &operator=(const X11ListenerThread &) = delete;

    /// Whether the connection opened and setup succeeded (known once started)
    /// and the connection has not been lost since.
    bool isListening() const;

private:
    struct Connection;
    static void run(const std::shared_ptr<Connection> &connection, const Handler &handle, const Lost &lost);

    std::shared_ptr<Connection> m_connection;
    bool m_listening = false;
    std::thread m_thread;
};

} // namespace ferrick::platform::x11
