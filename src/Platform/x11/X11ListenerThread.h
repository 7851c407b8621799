#pragma once

#include <QByteArray>

#include <atomic>
#include <functional>
#include <thread>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace ferrick::platform::x11 {

/// A thread with its own X connection that blocks on the connection (and a
/// wake-up descriptor) and hands each event to `handle`, on that thread. It
/// never polls on a timer. `setup` runs first on the thread's connection and
/// returns false when the facility is missing (the thread then ends). The
/// display is `displayName`, or $DISPLAY when it is empty. Stopped and joined
/// by the destructor. When the connection is lost (the server went away),
/// `lost` runs once on the thread, which then ends; Xlib's default of ending
/// the process is replaced for this connection.
class X11ListenerThread
{
public:
    using Setup = std::function<bool(Display *)>;
    using Handler = std::function<void(Display *, XEvent &)>;
    using Lost = std::function<void()>;

    X11ListenerThread(Setup setup, Handler handle, const QByteArray &displayName = {}, Lost lost = {});
    ~X11ListenerThread();
    X11ListenerThread(const X11ListenerThread &) = delete;
    X11ListenerThread &operator=(const X11ListenerThread &) = delete;

    /// Whether the connection opened and setup succeeded (known once started)
    /// and the connection has not been lost since.
    bool isListening() const { return m_listening && !m_lost.load(); }

private:
    void run(Handler handle, Lost lost);
    static void markLost(Display *, void *self);

    int m_wakeFd = -1;
    Display *m_display = nullptr;
    bool m_listening = false;
    std::atomic<bool> m_lost{false};
    std::thread m_thread;
};

} // namespace ferrick::platform::x11
