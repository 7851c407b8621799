#pragma once

#include <QByteArray>

#include <chrono>
#include <vector>

typedef struct _XDisplay Display;

namespace ferrick::testsupport {

/// A small Xlib window on its own connection that has the input focus and
/// records the key presses it receives (keycodes), for checking what reached
/// the focused application.
class X11TestWindow
{
public:
    explicit X11TestWindow(const QByteArray &displayName);
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow &) = delete;
    X11TestWindow &operator=(const X11TestWindow &) = delete;

    bool isValid() const { return m_window != 0; }

    /// Waits until a press of `keycode` arrives and returns the keycodes of every
    /// press received up to and including it (empty on timeout).
    std::vector<unsigned> pressesUntil(unsigned keycode,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

    /// Takes the whole keyboard for this window as a password prompt does (an
    /// active grab); true once it holds it. releaseKeyboard() lets it go.
    bool grabKeyboard();
    void releaseKeyboard();
    /// Leaves the display with no focused window (focus None), as a session
    /// without a window manager has after the focused window closed.
    void clearInputFocus();

    /// The X keycode of a keysym name ("v", "x") on this display.
    unsigned keycode(const char *keysymName) const;

private:
    Display *m_display = nullptr;
    unsigned long m_window = 0;
};

} // namespace ferrick::testsupport
