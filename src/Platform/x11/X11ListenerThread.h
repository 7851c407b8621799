#pragma once

#include <QByteArray>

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
/// by the destructor.
class X11ListenerThread
{
public:
    using Setup = std::function<bool(Display *)>;
    using Handler = std::function<void(Display *, XEvent &)>;

    X11ListenerThread(Setup setup, Handler handle, const QByteArray &displayName = {});
    ~X11ListenerThread();
    X11ListenerThread(const X11ListenerThread &) = delete;
    X11ListenerThread &operator=(const X11ListenerThread &) = delete;

    /// Whether the connection opened and setup succeeded (known once started).
    bool isListening() const { return m_listening; }

private:
    void run(Setup setup, Handler handle);

    int m_wakeFd = -1;
    Display *m_display = nullptr;
    bool m_listening = false;
    std::thread m_thread;
};

} // namespace ferrick::platform::x11
