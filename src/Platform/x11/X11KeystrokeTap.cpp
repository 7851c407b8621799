/*
 * Watches key and pointer presses across the X display and types characters into it, with a shared
 * ledger to tell the two apart. The tap's thread receives recorded events, drops presses the
 * ledger recognises, works out code, modifiers and text, and posts the result to the main queue.
 * The typer clears interfering modifiers, notes each keycode in the ledger and only then fakes the
 * press, so the note is there before the tap can see the event. Characters missing from the
 * current layout are put on unused keycodes, which are emptied again when the typer is destroyed.
 */
#include "Platform/x11/X11KeystrokeTap.h"

#include "Platform/MainQueue.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11KeyTranslation.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/extensions/record.h>
#include <xkbcommon/xkbcommon.h>

#include <QStringList>

#include <chrono>
#include <map>
#include <thread>

namespace ferrick::platform {

namespace {

// A steady clock keeps note expiry independent of changes to the wall clock.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Null makes Xlib fall back to $DISPLAY. Otherwise the pointer belongs to the byte array and must
// not outlive it.
const char *displayArgument(const QByteArray &name)
{
    return name.isEmpty() ? nullptr : name.constData();
}

// A zero scalar means the keysym stands for no character, as with the arrow keys, and gives no
// text. The conversion goes through UCS-4, so a character above U+FFFF becomes a proper surrogate
// pair.
std::optional<QString> textOf(KeySym keysym)
{
    const uint32_t scalar = xkb_keysym_to_utf32(xkb_keysym_t(keysym));
    if (scalar == 0)
        return std::nullopt;
    const char32_t c = scalar;
    return QString::fromUcs4(&c, 1);
}

} // namespace

// MARK: Ledger

SyntheticKeyLedger::SyntheticKeyLedger(Clock monotonicSeconds)
    : m_now(monotonicSeconds ? std::move(monotonicSeconds) : Clock(steadySeconds))
{
}

void SyntheticKeyLedger::notePosted(unsigned keycode)
{
    // The clock is read while the mutex is held, so a clock passed to the constructor must not
    // call back into the ledger.
    const std::lock_guard lock(m_mutex);
    m_posted.emplace_back(keycode, m_now());
}

// Marks a keycode as the typer's for as long as the ledger lives; unlike a posted note it neither
// expires nor is used up.
void SyntheticKeyLedger::noteSpareKeycode(unsigned keycode)
{
    const std::lock_guard lock(m_mutex);
    m_spare.insert(keycode);
}

bool SyntheticKeyLedger::takeIfOwn(unsigned keycode)
{
    const std::lock_guard lock(m_mutex);
    const double now = m_now();
    // Notes are stored oldest first, so dropping stops at the first fresh one. A note made at 10.0
    // is gone at 11.5, because 1.5 exceeds the limit of 1.0; this keeps a note whose press never
    // arrived from hiding a later real one.
    while (!m_posted.empty() && now - m_posted.front().second > expirySeconds)
        m_posted.pop_front();
    if (m_spare.count(keycode))
        return true;
    // Only the oldest note is compared, so order matters: after notes for 50 and 38, a press of 50
    // uses up the first and a press of 38 then matches the second.
    if (!m_posted.empty() && m_posted.front().first == keycode) {
        m_posted.pop_front();
        return true;
    }
    return false;
}

// MARK: Tap

struct X11KeystrokeTap::Private {
    MainQueue &mainQueue;
    std::shared_ptr<SyntheticKeyLedger> ledger;
    QByteArray displayName;
    // Creates, disables and frees the record context. It has to be separate from the data
    // connection, which is occupied while recording runs.
    Display *control = nullptr;
    // Carries the recorded events and is held by XRecordEnableContext() on the tap's thread until
    // the context is disabled.
    Display *data = nullptr;
    // Serves the keyboard queries made inside the callback, where the data connection is not
    // available for requests.
    Display *lookup = nullptr;
    XRecordContext context = 0;
    std::thread thread;
    // Held by shared pointer so that a call already waiting in the main queue keeps its function
    // alive, even if a later start() installs another.
    std::shared_ptr<std::function<void(const TappedKey &)>> onKey;
    std::shared_ptr<std::function<void()>> onPointerPress;
    X11ModifierMasks masks;

    // Runs on the tap's thread, inside XRecordEnableContext(). Intercepts that are not server
    // events are skipped, but each one must still be freed here.
    static void callback(XPointer closure, XRecordInterceptData *recorded)
    {
        auto *self = reinterpret_cast<Private *>(closure);
        // The record length counts four-byte units, so a full 32-byte event needs a length of at
        // least 8. Shorter data would be read past its end.
        if (recorded->category == XRecordFromServer && recorded->data_len * 4 >= sizeof(xEvent))
            self->handle(*reinterpret_cast<const xEvent *>(recorded->data));
        XRecordFreeData(recorded);
    }

    void handle(const xEvent &event)
    {
        // The top bit of the type marks events sent by another client; masking it leaves the plain
        // event number.
        const int type = event.u.u.type & 0x7f;
        const unsigned detail = event.u.u.detail;
        if (type == ButtonPress) {
            // Other buttons, including the wheel, which X reports as buttons 4 and 5, are not
            // passed on.
            if (detail == 1 || detail == 3)
                mainQueue.post([handler = onPointerPress] { (*handler)(); });
            return;
        }
        // The order of the two tests matters: key releases fall inside the recorded range too, and
        // they must return before the ledger is asked, or a release could use up a note meant for
        // a press.
        if (type != KeyPress || ledger->takeIfOwn(detail))
            return;
        const unsigned state = event.u.keyButtonPointer.state;
        TappedKey key;
        // 0xFFFF stands for a key without a table row. Such a key is still delivered, since it may
        // have text.
        key.keyCode = X11KeyTranslation::macKeyCode(detail).value_or(0xFFFF);
        key.modifiers = X11KeyTranslation::modifierFlags(state, masks);
        XkbStateRec xkbState{};
        unsigned group = 0;
        // If the query fails, group 0 is used and the key is still reported.
        if (XkbGetState(lookup, XkbUseCoreKbd, &xkbState) == Success)
            group = xkbState.locked_group;
        KeySym keysym = NoSymbol;
        unsigned consumed = 0;
        // The low eight state bits are the modifiers; button and group bits are cut off and the
        // locked group is put in instead. Shift in group 1 gives 0x2001, since the group sits at
        // bit 13.
        if (XkbLookupKeySym(lookup, KeyCode(detail), XkbBuildCoreState(state & 0xFF, group), &consumed, &keysym))
            key.text = textOf(keysym);
        // The key is copied into the closure because the recorded event is freed as soon as this
        // returns. The handler itself runs from the main queue, not on this thread.
        mainQueue.post([handler = onKey, key] { (*handler)(key); });
    }
};

X11KeystrokeTap::X11KeystrokeTap(MainQueue &mainQueue, std::shared_ptr<SyntheticKeyLedger> ledger,
                                 const QByteArray &displayName)
    : d(std::make_unique<Private>(Private{mainQueue, std::move(ledger), displayName}))
{
}

X11KeystrokeTap::~X11KeystrokeTap()
{
    stop();
}

// Opens the connections, creates the record context and starts the thread, in that order. Each
// failure goes through stop(), which releases whatever was opened so far. When the tap is already
// running, it returns true and the new callbacks are ignored.
bool X11KeystrokeTap::start(std::function<void(const TappedKey &)> onKey, std::function<void()> onPointerPress)
{
    if (d->thread.joinable())
        return true;
    x11::installErrorHandler();
    d->onKey = std::make_shared<std::function<void(const TappedKey &)>>(std::move(onKey));
    d->onPointerPress = std::make_shared<std::function<void()>>(std::move(onPointerPress));
    d->control = x11::openDisplay(displayArgument(d->displayName));
    // Each connection is opened only if the one before it succeeded, so the single check of the
    // last one below covers them all.
    d->data = d->control ? x11::openDisplay(displayArgument(d->displayName)) : nullptr;
    int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    d->lookup = d->data ? XkbOpenDisplay(displayArgument(d->displayName), nullptr, nullptr, &major, &minor, &reason)
                        : nullptr;
    int recordMajor = 0, recordMinor = 0;
    if (!d->lookup || !XRecordQueryVersion(d->control, &recordMajor, &recordMinor)) {
        stop();
        return false;
    }
    XRecordRange *range = XRecordAllocRange();
    if (!range) {
        stop();
        return false;
    }
    // The range runs from KeyPress (2) to ButtonPress (4), so KeyRelease (3) is recorded as well
    // and filtered out in handle().
    range->device_events.first = KeyPress;
    range->device_events.last = ButtonPress;
    XRecordClientSpec clients = XRecordAllClients;
    {
        // The server can reject the request after Xlib has already returned an id, so the id alone
        // does not prove that the context exists.
        x11::X11ErrorTrap trap(d->control);
        d->context = XRecordCreateContext(d->control, 0, &clients, 1, &range, 1);
        if (trap.errorCode() != 0)
            d->context = 0;
    }
    XFree(range);
    if (!d->context) {
        stop();
        return false;
    }
    // The context is created on one connection and enabled on another, and the server keeps order
    // only within a connection. Without this round trip the enable request could arrive first.
    XSync(d->control, False);
    // The thread uses this raw pointer without owning it. The destructor calls stop(), which joins
    // the thread before the private data goes away.
    Private *p = d.get();
    d->thread = std::thread([p] {
        // Blocks, calling back on this thread, until the context is disabled.
        XRecordEnableContext(p->data, p->context, Private::callback, reinterpret_cast<XPointer>(p));
    });
    return true;
}

// Works on a partly started or already stopped tap, because each step checks what exists. Calls
// already posted to the main queue are not withdrawn, so a handler may still run afterwards.
void X11KeystrokeTap::stop()
{
    if (d->control && d->context) {
        // Disabling has to come through the control connection and before the join: it is what
        // makes the blocking call on the thread return.
        XRecordDisableContext(d->control, d->context);
        XSync(d->control, False);
    }
    if (d->thread.joinable())
        d->thread.join();
    if (d->control && d->context)
        XRecordFreeContext(d->control, d->context);
    d->context = 0;
    // The connections are closed only after the join, since the thread uses two of them until it
    // ends. Setting them to null makes a second stop() harmless.
    for (Display **display : {&d->lookup, &d->data, &d->control}) {
        if (*display)
            XCloseDisplay(*display);
        *display = nullptr;
    }
}

// MARK: Typer

struct XTestKeyTyper::Private {
    std::shared_ptr<SyntheticKeyLedger> ledger;
    Display *display = nullptr;
    bool hasXTest = false;
    /// Spare keycodes given a character, by the keysym they type.
    std::map<KeySym, KeyCode> spare;
    /// Caps Lock was unlocked for the run and is locked again at its end.
    bool capsLockToRestore = false;

    /// What a press types must not depend on what the person holds or has
    /// locked: a Shift still held from the key that ended the word would turn
    /// "п" into "П", a held Control a Backspace into Ctrl+Backspace, and a
    /// locked Caps Lock would invert every letter's case. So every held
    /// modifier key is let go (not pressed again afterwards: the person may
    /// let go of it meanwhile, and a modifier left down would change every
    /// later key), a latch is cleared, and Caps Lock is unlocked until the run
    /// ends. Asked before every press, since a key may be pressed meanwhile.
    void neutraliseModifiers()
    {
        XkbStateRec state{};
        // If the state cannot be read, nothing is changed and the press goes ahead as things are.
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return;
        if (state.locked_mods & LockMask) {
            XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
            capsLockToRestore = true;
        }
        if (state.latched_mods)
            XkbLatchModifiers(display, XkbUseCoreKbd, state.latched_mods, 0);
        // Base modifiers are those held down by a key, as opposed to latched or locked ones, so
        // only they need key releases.
        if (state.base_mods) {
            char down[32] = {};
            XQueryKeymap(display, down);
            if (XModifierKeymap *map = XGetModifierMapping(display)) {
                for (int modifier = 0; modifier < 8; ++modifier) {
                    if (!(state.base_mods & (1u << modifier)))
                        continue;
                    for (int k = 0; k < map->max_keypermod; ++k) {
                        // The map holds eight rows of max_keypermod keycodes, with 0 for an unused
                        // slot. With four per row, the keys of Control (row 2) are entries 8 to
                        // 11.
                        const KeyCode keycode = map->modifiermap[modifier * map->max_keypermod + k];
                        // The keymap has one bit per keycode: keycode 50 is bit 2 of byte 6.
                        // Checking it releases only the keys that are really down. These releases
                        // need no ledger note, as the tap looks at presses only.
                        if (keycode && (down[keycode / 8] & (1 << (keycode % 8))))
                            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
                    }
                }
                XFreeModifiermap(map);
            }
        }
        XSync(display, False);
    }

    void restoreCapsLock()
    {
        if (!capsLockToRestore)
            return;
        // Clearing the flag first means that endRun() followed by the destructor locks Caps Lock
        // once, not twice, and leaves a change made in between alone.
        capsLockToRestore = false;
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
        XSync(display, False);
    }

    void press(KeyCode keycode, bool shifted)
    {
        // Must come before the typer's own Shift goes down, or that Shift would be found held and
        // released again.
        neutraliseModifiers();
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        if (shifted && shift) {
            // Shift produces a KeyPress of its own, so it needs its own note, made before the
            // key's note to match the order of the events.
            ledger->notePosted(shift);
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        }
        ledger->notePosted(keycode);
        XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        if (shifted && shift)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        // No pause between presses: the server handles one connection's
        // requests in order and queues the key events it makes for the focused
        // client in that order, behind any mapping change a spare key made, and
        // the client reads its queue in order. The sync returns once the server
        // has taken these, so a press never overtakes the one before it, and
        // the main thread is not held for a pause per character.
        XSync(display, False);
    }

    unsigned lockedGroup()
    {
        XkbStateRec state{};
        return XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.locked_group : 0;
    }

    std::optional<KeyCode> spareKeycode(KeySym keysym)
    {
        // A character typed before keeps its keycode, so the mapping is changed once per
        // character.
        if (const auto found = spare.find(keysym); found != spare.end())
            return found->second;
        int minimum = 0, maximum = 0;
        XDisplayKeycodes(display, &minimum, &maximum);
        // Keycodes already given to other characters are skipped explicitly, so the choice does
        // not depend on this connection's copy of the mapping showing the earlier changes.
        std::set<KeyCode> taken;
        for (const auto &[sym, code] : spare)
            taken.insert(code);
        for (int keycode = maximum; keycode >= minimum; --keycode) {
            if (taken.count(KeyCode(keycode)))
                continue;
            // A keycode counts as unused only when two levels in each of four groups are empty;
            // the loops stop at the first symbol found.
            bool empty = true;
            for (int group = 0; group < 4 && empty; ++group)
                for (int level = 0; level < 2 && empty; ++level)
                    empty = XkbKeycodeToKeysym(display, KeyCode(keycode), group, level) == NoSymbol;
            if (!empty)
                continue;
            KeySym symbols[1] = {keysym};
            x11::X11ErrorTrap trap(display);
            XChangeKeyboardMapping(display, keycode, 1, symbols, 1);
            // Returning before the keycode is stored keeps a refused change out of both the map
            // and the ledger.
            if (trap.errorCode() != 0)
                return std::nullopt;
            // The map entry lets the destructor empty the keycode again, and the ledger entry
            // makes the tap ignore it. Both are in place before type() presses the key.
            spare[keysym] = KeyCode(keycode);
            ledger->noteSpareKeycode(unsigned(keycode));
            return KeyCode(keycode);
        }
        return std::nullopt;
    }
};

XTestKeyTyper::XTestKeyTyper(std::shared_ptr<SyntheticKeyLedger> ledger, const QByteArray &displayName)
    : d(std::make_unique<Private>())
{
    x11::installErrorHandler();
    d->ledger = std::move(ledger);
    int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
    d->display = XkbOpenDisplay(displayArgument(displayName), nullptr, nullptr, &major, &minor, &reason);
    int eventBase = 0, errorBase = 0;
    // False without a display too, so the typing methods need to test only this flag before using
    // the connection.
    d->hasXTest = d->display && XTestQueryExtension(d->display, &eventBase, &errorBase, &major, &minor);
}

XTestKeyTyper::~XTestKeyTyper()
{
    if (!d->display)
        return;
    {
        x11::X11ErrorTrap trap(d->display);
        // Covers a typer destroyed in the middle of a run, when endRun() has not been called.
        d->restoreCapsLock();
        trap.errorCode();
    }
    // The spare keys go back to having no character.
    for (const auto &[keysym, keycode] : d->spare) {
        KeySym none[1] = {NoSymbol};
        x11::X11ErrorTrap trap(d->display);
        XChangeKeyboardMapping(d->display, keycode, 1, none, 1);
        trap.errorCode();
    }
    XCloseDisplay(d->display);
}

bool XTestKeyTyper::isAvailable() const
{
    return d->hasXTest;
}

bool XTestKeyTyper::pressBackspace()
{
    if (!d->hasXTest)
        return false;
    // Zero means that no key on this keyboard produces Backspace.
    const KeyCode keycode = XKeysymToKeycode(d->display, XK_BackSpace);
    if (!keycode)
        return false;
    x11::X11ErrorTrap trap(d->display);
    d->press(keycode, false);
    // True means that no X error was trapped; it does not tell whether the focused program acted
    // on the key.
    return trap.errorCode() == 0;
}

// First looks for a key that already has the character in the locked group, then falls back to a
// spare keycode. It takes exactly one code point: a surrogate pair counts as one, while a letter
// followed by a combining mark counts as two and is refused.
bool XTestKeyTyper::type(const QString &character)
{
    if (!d->hasXTest || character.isEmpty())
        return false;
    const QList<uint> scalars = character.toUcs4();
    if (scalars.size() != 1)
        return false;
    const uint32_t scalar = scalars.front();
    const unsigned group = d->lockedGroup();
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(d->display, &minimum, &maximum);
    // The lowest keycode wins, and the unshifted level is tried before the shifted one. On a US
    // layout "A" is not found at level 0 of keycode 38 but at level 1, so that key is pressed with
    // Shift.
    for (int keycode = minimum; keycode <= maximum; ++keycode) {
        for (int level = 0; level < 2; ++level) {
            const KeySym keysym = XkbKeycodeToKeysym(d->display, KeyCode(keycode), int(group), level);
            // Compares characters instead of keysyms, because different keysyms can stand for the
            // same character.
            if (keysym != NoSymbol && xkb_keysym_to_utf32(xkb_keysym_t(keysym)) == scalar) {
                x11::X11ErrorTrap trap(d->display);
                d->press(KeyCode(keycode), level == 1);
                return trap.errorCode() == 0;
            }
        }
    }
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(scalar);
    if (keysym == XKB_KEY_NoSymbol)
        return false;
    const std::optional<KeyCode> keycode = d->spareKeycode(KeySym(keysym));
    if (!keycode)
        return false;
    x11::X11ErrorTrap trap(d->display);
    // The spare keycode was given a single symbol, so it is pressed without Shift.
    d->press(*keycode, false);
    return trap.errorCode() == 0;
}

// Call it after the last press of a run: Caps Lock stays unlocked between presses until then.
// Without an earlier unlock it changes nothing.
void XTestKeyTyper::endRun()
{
    if (!d->display)
        return;
    x11::X11ErrorTrap trap(d->display);
    d->restoreCapsLock();
    trap.errorCode();
}

} // namespace ferrick::platform
