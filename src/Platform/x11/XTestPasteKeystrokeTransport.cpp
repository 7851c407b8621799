/*
 * Types Shift+Insert or Return into the X session as fake key events over one display connection.
 * The constructor opens that connection and asks once for the XTest extension; the answer gates
 * both post methods. resolvePasteKey() yields the keycode that postPaste() takes, and either post
 * method first lifts the modifiers still held down.
 */
#include "Platform/x11/XTestPasteKeystrokeTransport.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ferrick::platform {

XTestPasteKeystrokeTransport::XTestPasteKeystrokeTransport(const QByteArray &displayName)
{
    x11::installErrorHandler();
    m_display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_hasXTest = m_display && XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
}

XTestPasteKeystrokeTransport::~XTestPasteKeystrokeTransport()
{
    if (m_display)
        XCloseDisplay(m_display);
}

bool XTestPasteKeystrokeTransport::canPost()
{
    return m_hasXTest;
}

std::optional<quint32> XTestPasteKeystrokeTransport::resolvePasteKey()
{
    if (!m_display)
        return std::nullopt;
    const KeyCode code = XKeysymToKeycode(m_display, XK_Insert);
    if (code == 0)
        return std::nullopt;
    return quint32(code);
}

bool XTestPasteKeystrokeTransport::postPaste(quint32 key)
{
    // X keycodes lie between 8 and 255, so a key outside that range is refused before any event
    // goes out.
    if (!m_hasXTest || key < 8 || key > 255)
        return false;
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shift == 0)
        return false;
    x11::X11ErrorTrap trap(m_display);
    // Must come before the Shift press: run after it, the lookup would find the faked Shift down
    // and lift it again.
    releaseHeldModifiers();
    XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key, True, CurrentTime);
    XTestFakeKeyEvent(m_display, key, False, CurrentTime);
    XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    return trap.errorCode() == 0;
}

bool XTestPasteKeystrokeTransport::postReturn()
{
    if (!m_hasXTest)
        return false;
    const KeyCode enter = XKeysymToKeycode(m_display, XK_Return);
    if (enter == 0)
        return false;
    x11::X11ErrorTrap trap(m_display);
    releaseHeldModifiers();
    XTestFakeKeyEvent(m_display, enter, True, CurrentTime);
    XTestFakeKeyEvent(m_display, enter, False, CurrentTime);
    return trap.errorCode() == 0;
}

void XTestPasteKeystrokeTransport::releaseHeldModifiers()
{
    // A modifier the person still holds (Ctrl of the shortcut that asked for
    // the paste, say) would turn the chord into another command: release
    // every held modifier key first, so exactly the chord arrives.
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    if (XModifierKeymap *map = XGetModifierMapping(m_display)) {
        // The map is eight rows, one per modifier, of max_keypermod keycodes each, with 0 in
        // unused slots.
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[i];
            // The key state is one bit per keycode: code 37 is bit 5 of byte 4.
            if (code != 0 && (keys[code / 8] & (1 << (code % 8))))
                XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        }
        XFreeModifiermap(map);
    }
}

} // namespace ferrick::platform
