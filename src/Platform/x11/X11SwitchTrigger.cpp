#include "Platform/x11/X11SwitchTrigger.h"

#include "Platform/Logger.h"
#include "Platform/OwnKeyboardHolds.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11KeyTranslation.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <set>

namespace ferrick::platform {

namespace {

// By value: its listener thread may log while exit() destroys function statics.
Logger switchLog()
{
    return Logger(QStringLiteral("app.ferrick.dock"), QStringLiteral("dock.switcher.x11"));
}

} // namespace

struct X11SwitchTrigger::Private {
    Handler handler;
    X11ModifierMasks masks;
    unsigned tabKeycode = 0;
    std::vector<unsigned> grabModifiers;
    // Reported from before the keyboard is taken until the server has let it
    // go, so the hotkey transport never takes the switcher for another program.
    // Ends after the thread has stopped (declared before it).
    OwnKeyboardHold ownHold;
    std::unique_ptr<x11::X11ListenerThread> thread;
    std::atomic<bool> running{false};
    SwitchTapFailure failure = SwitchTapFailure::NoFailure;

    // Tap thread only.
    bool keyboardHeld = false;
    std::set<unsigned> down;
    std::set<unsigned> swallowedDown;

    bool setup(Display *display)
    {
        masks = x11::readModifierMasks(display);
        const auto tab = X11KeyTranslation::x11Keycode(48);
        if (!tab || !masks.alt) {
            failure = SwitchTapFailure::NotTrusted;
            return false;
        }
        tabKeycode = *tab;
        // A held key then repeats as presses without releases.
        XkbSetDetectableAutoRepeat(display, True, nullptr);
        const Window root = DefaultRootWindow(display);
        const std::set<unsigned> variants{0u, X11KeyTranslation::lockMask, masks.numLock,
                                          X11KeyTranslation::lockMask | masks.numLock};
        for (const unsigned chord : {masks.alt, masks.alt | X11KeyTranslation::shiftMask})
            for (const unsigned variant : variants)
                grabModifiers.push_back(chord | variant);
        x11::X11ErrorTrap trap(display);
        for (const unsigned modifiers : grabModifiers)
            XGrabKey(display, int(tabKeycode), modifiers, root, False, GrabModeAsync, GrabModeSync);
        if (const int error = trap.errorCode()) {
            for (const unsigned modifiers : grabModifiers)
                XUngrabKey(display, int(tabKeycode), modifiers, root);
            failure = error == BadAccess ? SwitchTapFailure::ChordHeldElsewhere : SwitchTapFailure::NotTrusted;
            return false;
        }
        return true;
    }

    static double now() { return systemUptimeSeconds(); }

    void handle(Display *display, XEvent &event)
    {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            return;
        }
        if (event.type != KeyPress && event.type != KeyRelease)
            return;
        const XKeyEvent &key = event.xkey;
        const bool isPress = event.type == KeyPress;
        const bool isRepeat = isPress && down.contains(key.keycode);
        if (isPress)
            down.insert(key.keycode);
        else
            down.erase(key.keycode);
        const auto translated = X11KeyTranslation::keyEvent(isPress, key.keycode, key.state, isRepeat, masks);
        Answer answer;
        if (translated)
            answer = handler(Event{false, *translated}, now());
        if (isPress && answer.swallow)
            swallowedDown.insert(key.keycode);
        if (!isPress)
            swallowedDown.erase(key.keycode);

        if (!keyboardHeld && isPress) {
            // The press came through the passive grab, which froze the keyboard.
            if (answer.swallow) {
                XAllowEvents(display, AsyncKeyboard, key.time);
                ownHold.set(true);
                keyboardHeld = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                             GrabModeAsync, key.time)
                    == GrabSuccess;
                ownHold.set(keyboardHeld);
            } else {
                // The focused window gets the press, and its release: this
                // connection never sees that release, so the key is not kept as down.
                XAllowEvents(display, ReplayKeyboard, key.time);
                down.erase(key.keycode);
            }
        }
        if (keyboardHeld && !answer.holdKeyboard && swallowedDown.empty()) {
            XUngrabKeyboard(display, key.time);
            XSync(display, False);
            ownHold.set(false);
            keyboardHeld = false;
            // Releases of keys still held now go elsewhere.
            down.clear();
        }
        XFlush(display);
    }
};

X11SwitchTrigger::X11SwitchTrigger(const QByteArray &displayName)
    : m_displayName(displayName)
{
}

X11SwitchTrigger::~X11SwitchTrigger()
{
    stop();
}

bool X11SwitchTrigger::isRunning() const
{
    return d && d->thread && d->thread->isListening();
}

bool X11SwitchTrigger::start(Handler handler)
{
    if (d)
        return true;
    auto p = std::make_unique<Private>();
    p->handler = std::move(handler);
    Private *raw = p.get();
    p->failure = SwitchTapFailure::NotTrusted; // until setup says otherwise
    p->thread = std::make_unique<x11::X11ListenerThread>(
        [raw](Display *display) {
            raw->failure = SwitchTapFailure::NoFailure;
            return raw->setup(display);
        },
        [raw](Display *display, XEvent &event) { raw->handle(display, event); }, m_displayName,
        // The server went away: an open switcher closes; the tap no longer runs.
        [raw] { raw->handler(Event{true, {}}, Private::now()); });
    if (!p->thread->isListening()) {
        m_failure = p->failure;
        switchLog().notice(m_failure == SwitchTapFailure::ChordHeldElsewhere
                               ? QStringLiteral("Alt+Tab is held by another program")
                               : QStringLiteral("no X display for the switcher's keys"));
        return false;
    }
    m_failure = SwitchTapFailure::NoFailure;
    d = std::move(p);
    return true;
}

void X11SwitchTrigger::stop()
{
    // Closing the connection ends its grabs, the keyboard grab included.
    d.reset();
}

X11ModifierState::X11ModifierState(const QByteArray &displayName)
    : m_displayName(displayName)
{
}

X11ModifierState::~X11ModifierState()
{
    if (m_display)
        XCloseDisplay(m_display);
}

core::ModifierFlags X11ModifierState::currentFlags()
{
    if (!m_opened) {
        m_opened = true;
        x11::installErrorHandler();
        m_display = x11::openDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    }
    if (!m_display)
        return {};
    XkbStateRec state{};
    if (XkbGetState(m_display, XkbUseCoreKbd, &state) != Success)
        return {};
    const core::ModifierFlags flags =
        X11KeyTranslation::modifierFlags(state.mods, x11::readModifierMasks(m_display));
    return flags.masked(core::ModifierFlags::shiftControlOptionCommand);
}

} // namespace ferrick::platform
