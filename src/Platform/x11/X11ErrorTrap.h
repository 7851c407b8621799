#pragma once

typedef struct _XDisplay Display;

namespace ferrick::platform::x11 {

/// Xlib's default error handler ends the process. installErrorHandler() puts
/// one process-wide handler in place (chained to the one before it); a thread
/// that makes requests which may fail arms an X11ErrorTrap for its own display
/// and reads the error code afterwards instead.
void installErrorHandler();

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
