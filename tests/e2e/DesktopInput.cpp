#include "DesktopInput.h"

#include "CompositorFrame.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <QList>
#include <QStringList>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ferrick::e2e {

namespace {

KeySym keysymFor(const QString &part)
{
    const QString lower = part.toLower();
    if (lower == QLatin1String("ctrl") || lower == QLatin1String("control"))
        return XK_Control_L;
    if (lower == QLatin1String("shift"))
        return XK_Shift_L;
    if (lower == QLatin1String("alt"))
        return XK_Alt_L;
    if (lower == QLatin1String("super") || lower == QLatin1String("meta"))
        return XK_Super_L;
    return XStringToKeysym(part.toLatin1().constData());
}

} // namespace

DesktopInput::DesktopInput(const QByteArray &displayName)
{
    platform::x11::installErrorHandler();
    m_display = XOpenDisplay(displayName.constData());
    int event = 0, error = 0, major = 0, minor = 0;
    m_hasXTest = m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    m_frame = std::make_unique<CompositorFrame>(m_display, 1);
}

DesktopInput::~DesktopInput()
{
    m_frame.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool DesktopInput::sync()
{
    // A round trip: the server has handled every event sent before it returns.
    XSync(m_display, False);
    // GNOME Shell takes the queued events in only as it starts a frame, and
    // makes one only when something on screen changes: a click that warps the
    // pointer and presses (no motion before it, no caret blinking) can stay
    // queued until something else moves. A person's pointer moves on the way;
    // here the frame marker changes. Whatever the input leads to is waited
    // for by the case, as the state it needs.
    m_frame->requestFrame();
    return true;
}

bool DesktopInput::isPointerGrabbed()
{
    if (!m_display)
        return false;
    // Asked by trying to grab it: a grab that succeeds is given back at once.
    const int result = XGrabPointer(m_display, DefaultRootWindow(m_display), False, 0, GrabModeAsync, GrabModeAsync,
                                    None, None, CurrentTime);
    if (result == GrabSuccess)
        XUngrabPointer(m_display, CurrentTime);
    XSync(m_display, False);
    return result == AlreadyGrabbed || result == GrabFrozen;
}

bool DesktopInput::isKeyboardGrabbed()
{
    if (!m_display)
        return false;
    const int result = XGrabKeyboard(m_display, DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(m_display, CurrentTime);
    XSync(m_display, False);
    return result == AlreadyGrabbed || result == GrabFrozen;
}

bool DesktopInput::moveTo(const QPoint &point)
{
    if (!isAvailable())
        return false;
    XTestFakeMotionEvent(m_display, -1, point.x(), point.y(), CurrentTime);
    return sync();
}

bool DesktopInput::click(Button button)
{
    if (!isAvailable())
        return false;
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    return sync();
}

bool DesktopInput::press(Button button)
{
    if (!isAvailable())
        return false;
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    return sync();
}

bool DesktopInput::release(Button button)
{
    if (!isAvailable())
        return false;
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    return sync();
}

bool DesktopInput::clickAt(const QPoint &point, Button button)
{
    return moveTo(point) && click(button);
}

QList<unsigned char> DesktopInput::keysOf(const QString &chord) const
{
    // A window manager may load its own key map after this connection opened
    // (GNOME Shell does): the server says so with MappingNotify, and Xlib's
    // copy of the map is renewed only when the event is read.
    XSync(m_display, False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == MappingNotify)
            XRefreshKeyboardMapping(&event.xmapping);
    }
    QList<unsigned char> keys;
    for (const QString &part : chord.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const KeySym symbol = keysymFor(part.trimmed());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(m_display, symbol);
        if (code == 0)
            return {};
        keys.append(code);
    }
    return keys;
}

bool DesktopInput::pressChord(const QString &chord)
{
    return holdChord(chord) && releaseChord(chord);
}

bool DesktopInput::holdChord(const QString &chord)
{
    if (!isAvailable())
        return false;
    const QList<unsigned char> keys = keysOf(chord);
    if (keys.isEmpty())
        return false;
    for (const KeyCode key : keys)
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
    return sync();
}

bool DesktopInput::releaseChord(const QString &chord)
{
    if (!isAvailable())
        return false;
    const QList<unsigned char> keys = keysOf(chord);
    if (keys.isEmpty())
        return false;
    for (auto it = keys.crbegin(); it != keys.crend(); ++it)
        XTestFakeKeyEvent(m_display, *it, False, CurrentTime);
    return sync();
}

} // namespace ferrick::e2e
