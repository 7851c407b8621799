#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

typedef struct _XDisplay Display;

namespace ferrick::e2e {

class CompositorFrame;

/// Input as a person gives it, through XTest on its own connection to the
/// private desktop: the server handles it exactly like a real mouse and
/// keyboard (grabs, focus, the window manager). Every call flushes and waits
/// until the server has processed the events; on GNOME Shell it then has the
/// shell start a frame (it handles queued input only then).
class DesktopInput
{
public:
    enum class Button { Left = 1, Middle = 2, Right = 3, WheelUp = 4, WheelDown = 5 };

    explicit DesktopInput(const QByteArray &displayName);
    ~DesktopInput();
    DesktopInput(const DesktopInput &) = delete;
    DesktopInput &operator=(const DesktopInput &) = delete;

    /// False without a connection or without the XTEST extension.
    bool isAvailable() const { return m_display != nullptr && m_hasXTest; }
    /// The test's own connection to the desktop's X server.
    Display *display() const { return m_display; }

    /// Moves the pointer to `point` in root coordinates.
    bool moveTo(const QPoint &point);
    /// Presses and releases `button` where the pointer is.
    bool click(Button button = Button::Left);
    bool clickAt(const QPoint &point, Button button = Button::Left);
    /// Presses or releases `button` where the pointer is (a drag is a press,
    /// moves and a release).
    bool press(Button button = Button::Left);
    bool release(Button button = Button::Left);
    /// Presses the keys of a chord in order and releases them in reverse, e.g.
    /// "super+shift+v", "ctrl+q", "Escape", "Return". Modifier names: ctrl,
    /// shift, alt, super; other parts are X keysym names. False when a part
    /// has no keysym or the keymap has no key for it.
    bool pressChord(const QString &chord);
    /// The first half of pressChord: the keys pressed in order and held.
    bool holdChord(const QString &chord);
    /// The second half: the chord's keys released in reverse order.
    bool releaseChord(const QString &chord);
    /// True while another client holds the pointer grabbed, as an open popup
    /// menu does from a little after it shows until it closes: from then on
    /// the keys go to that menu, in the order they were pressed.
    bool isPointerGrabbed();
    /// True while another client holds the keyboard grabbed, as an open popup
    /// menu does once its keys reach it (which may come after its pointer grab).
    bool isKeyboardGrabbed();

private:
    bool sync();
    /// The chord's key codes in order; empty when a part has none.
    QList<unsigned char> keysOf(const QString &chord) const;

    Display *m_display = nullptr;
    bool m_hasXTest = false;
    std::unique_ptr<CompositorFrame> m_frame;
};

} // namespace ferrick::e2e
