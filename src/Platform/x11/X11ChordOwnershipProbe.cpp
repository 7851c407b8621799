/*
 * Tests whether a key chord is taken by trying to grab it. Each request blocks on the probe's
 * serial queue, then its result hops to the main queue, where a token owned by the probe decides
 * whether the callback still runs.
 */
#include "Platform/x11/X11ChordOwnershipProbe.h"

#include "Platform/MainQueue.h"
#include "Platform/SerialQueue.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11HotkeyTransport.h"
#include "Platform/x11/X11KeyTranslation.h"

#include <X11/Xlib.h>

namespace ferrick::platform {

X11ChordOwnershipProbe::X11ChordOwnershipProbe(MainQueue &mainQueue, QByteArray displayName)
    : m_mainQueue(mainQueue)
    , m_displayName(std::move(displayName))
    , m_alive(std::make_shared<bool>(true))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("hotkeys.probe")))
{
}

X11ChordOwnershipProbe::~X11ChordOwnershipProbe()
{
    // Expires the weak token, so results already posted skip their callback.
    m_alive.reset();
    m_queue.reset();
}

void X11ChordOwnershipProbe::probe(const core::HotkeyChord &chord, std::function<void(bool heldElsewhere)> done)
{
    // Capturing `this` relies on the destructor waiting for the queue while the members still
    // exist.
    m_queue->async([this, chord, done = std::move(done), alive = std::weak_ptr<bool>(m_alive)] {
        const bool held = isHeldElsewhere(chord, m_displayName);
        m_mainQueue.post([done, held, alive] {
            if (alive.lock())
                done(held);
        });
    });
}

bool X11ChordOwnershipProbe::isHeldElsewhere(const core::HotkeyChord &chord, const QByteArray &displayName)
{
    x11::installErrorHandler();
    Display *display = x11::openDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    // An unreachable server gives the same answer as a free chord.
    if (!display)
        return false;
    bool held = false;
    const X11ModifierMasks masks = X11HotkeyTransport::modifierMasks(displayName);
    if (const auto grab = X11KeyTranslation::grabFor(chord, masks)) {
        const Window root = DefaultRootWindow(display);
        x11::X11ErrorTrap trap(display);
        XGrabKey(display, int(grab->keycode), grab->modifiers, root, False, GrabModeAsync, GrabModeAsync);
        // Other errors, such as BadValue, do not count as held.
        held = trap.errorCode() == BadAccess;
        if (!held)
            XUngrabKey(display, int(grab->keycode), grab->modifiers, root);
        // Waits for the ungrab to be processed while the trap is still in scope.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return held;
}

} // namespace ferrick::platform
