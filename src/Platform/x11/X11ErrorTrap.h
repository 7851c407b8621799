#pragma once

typedef struct _XDisplay Display;

namespace ferrick::platform::x11 {

/// Xlib's default error handler ends the process. installErrorHandler() puts
/// one process-wide handler in place (chained to the one before it); a thread
/// that makes requests which may fail arms an X11ErrorTrap for its own display
/// and reads the error code afterwards instead.
void installErrorHandler();

/// Xlib's default handler of a broken connection ends the process before the
/// connection's own exit handler (XSetIOErrorExitHandler) is asked. This puts
/// one process-wide handler in place that only returns, so each connection's
/// exit handler decides; connections that set none still end the process.
void installLostConnectionHandler();

/// XOpenDisplay, with an exit handler for a lost connection that only returns
/// (and installLostConnectionHandler() in place): when the server goes away,
/// calls on the connection fail instead of ending the process with exit() from
/// whichever thread met the loss first, while other threads still run. Whoever
/// uses it notices the loss (POLLHUP, a failed call) and winds down. Null when
/// the display cannot be opened.
Display *openDisplay(const char *name);

class X11ErrorTrap
{
public:
    explicit X11ErrorTrap(Display *display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap &) = delete;
    X11ErrorTrap &operator=(const X11ErrorTrap &) = delete;

    /// Syncs with the server and returns the first error's code (0 = none).
    int errorCode();

private:
    Display *m_display;
    int m_errorCode = 0;
    X11ErrorTrap *m_previous;
    friend int trapError(Display *, void *);
};

} // namespace ferrick::platform::x11
