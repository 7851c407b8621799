#include "Platform/x11/X11HotkeyTransport.h"

#include "Platform/ForeignKeyboardGrabMachine.h"
#include "Platform/Logger.h"
#include "Platform/OwnKeyboardHolds.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11KeyTranslation.h"
#include "Platform/x11/X11Properties.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>
#include <X11/extensions/record.h>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

namespace ferrick::platform {

namespace {

using core::HotkeyChord;
using core::HotkeyDisposition;

// How many routed presses are remembered for the other connection's copy. The
// grab connection's queue is read to its end before RECORD's, so on a starved
// process one path can run dozens of presses ahead of the other (32 was seen
// to be too few under load, and each press too many was routed twice); a
// person never gets this many ahead of a process that still runs.
constexpr std::size_t routedPressesKept = 1024;

Logger tapLog()
{
    return Logger(QStringLiteral("app.ferrick.core"), QStringLiteral("hotkey-tap"));
}

// Xlib's default error handler ends the process. One process-wide handler is
// installed once; a thread that expects errors from a request arms a trap for
// its display and reads the error afterwards, everything else goes to the
// handler that was there before (or is dropped when there was none).
struct ErrorTrap {
    Display *display = nullptr;
    int errorCode = 0;
};
thread_local ErrorTrap *currentTrap = nullptr;
XErrorHandler previousErrorHandler = nullptr;

int trappingErrorHandler(Display *display, XErrorEvent *event)
{
    if (currentTrap && currentTrap->display == display) {
        if (currentTrap->errorCode == 0)
            currentTrap->errorCode = event->error_code;
        return 0;
    }
    if (previousErrorHandler)
        return previousErrorHandler(display, event);
    return 0;
}

void installErrorHandlerOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        previousErrorHandler = XSetErrorHandler(trappingErrorHandler);
    });
    x11::installLostConnectionHandler();
}

/// Arms a trap for the requests made while it lives; errorCode() syncs first.
class ScopedErrorTrap
{
public:
    explicit ScopedErrorTrap(Display *display)
        : m_previous(currentTrap)
    {
        m_trap.display = display;
        currentTrap = &m_trap;
    }
    ~ScopedErrorTrap() { currentTrap = m_previous; }
    ScopedErrorTrap(const ScopedErrorTrap &) = delete;
    ScopedErrorTrap &operator=(const ScopedErrorTrap &) = delete;

    int errorCode()
    {
        XSync(m_trap.display, False);
        return m_trap.errorCode;
    }

private:
    ErrorTrap m_trap;
    ErrorTrap *m_previous;
};

// A lost connection must not end the process (Xlib's default exit handler
// does): the connection is marked dead and the thread winds down.
void markConnectionLost(Display *, void *userData)
{
    static_cast<std::atomic<bool> *>(userData)->store(true);
}

const char *displayArgument(const QByteArray &name)
{
    return name.isEmpty() ? nullptr : name.constData();
}

bool hasExtension(Display *display, const char *name)
{
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(display, name, &opcode, &event, &error);
}

QString describeChord(const HotkeyChord &chord)
{
    return QStringLiteral("key %1 with modifiers 0x%2").arg(chord.keyCode).arg(chord.modifiers.rawValue, 0, 16);
}

} // namespace

struct X11HotkeyTransport::Private {
    enum class StartState { Idle, Starting, Ready, Failed };

    Private(Mode m, QByteArray name)
        : mode(m)
        , displayName(std::move(name))
    {
    }
    ~Private()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    Private(const Private &) = delete;
    Private &operator=(const Private &) = delete;

    const Mode mode;
    const QByteArray displayName;

    // Guards everything below except what only the thread touches.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    StartState startState = StartState::Idle;
    std::vector<HotkeyChord> wantedChords;
    std::uint64_t wantedGeneration = 0;
    std::uint64_t appliedGeneration = 0;
    std::vector<HotkeyChord> grabbed;
    bool running = false;

    std::thread thread;
    // Set (under `lock`) as the thread's last act: joining it then cannot wait.
    bool threadDone = false;
    int wakeFd = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<int> callbacksUnderWay{0};

    // Thread-only state.
    Handler handler;
    Interrupted interrupted;
    Display *control = nullptr;
    Display *data = nullptr;
    std::atomic<bool> connectionLost{false};
    XRecordContext recordContext = 0;
    X11ModifierMasks masks;
    struct ActiveGrab {
        X11KeyTranslation::X11Grab grab;
        HotkeyChord chord;
    };
    // The chords whose grabs are in place, and the X grabs (key and exact
    // modifier bits, Lock/NumLock variants included) this connection holds.
    std::vector<ActiveGrab> activeGrabs;
    std::set<std::pair<unsigned, unsigned>> heldGrabs;
    // The last few presses one path routed, by key and server time, so the
    // other path's copy of the same press is not routed again. A press whose
    // grab was dropped or taken while it travelled can arrive on either
    // connection first; an unchanged grab never needs this.
    struct RoutedPress {
        unsigned keycode = 0;
        std::uint32_t time = 0;
        bool throughGrab = false;
        // The modifiers it was routed with (see relevantModifiers()).
        unsigned modifiers = 0;
        HotkeyDisposition answer = HotkeyDisposition::PassThrough;
    };
    std::deque<RoutedPress> routedPresses;
    std::unordered_set<unsigned> grabDown;   // keys whose press the grab kept (swallowed)
    // Keys whose grabbed press was replayed to the focused window and are still
    // held: the grab fires again on each auto-repeat, which is a repeat and not
    // a fresh press. Their release goes to the focused window, so RECORD ends it.
    std::unordered_set<unsigned> replayedDown;
    std::unordered_set<unsigned> recordDown; // keys seen pressed through RECORD
    // A grabbed key's release arrives twice (grab and RECORD) in either order;
    // whichever comes second is dropped.
    std::unordered_set<unsigned> releasedThroughGrab;
    std::unordered_set<unsigned> releaseSkippedInRecord;

    // Whether another program holds the keyboard. A change of the grabs is
    // stamped with a zero-length property append on a window of our own: its
    // PropertyNotify carries the server time from which the new grabs stand.
    std::function<void(bool)> holdHandler;
    ForeignKeyboardGrabMachine grabWitness;
    // Ondrel's own holds on the keyboard (its menus, the window switcher),
    // and how many of their changes have been read up to the end: a press
    // that RECORD hands over before that may have been made under a hold that
    // has ended since.
    const OwnKeyboardHolds *ownHolds = &OwnKeyboardHolds::process();
    std::uint64_t drainedHoldChanges = 0;
    bool isOwnHold() const { return ownHolds->isHeld() || ownHolds->changes() != drainedHoldChanges; }
    bool reportedHeld = false;
    Window stampWindow = 0;
    Atom stampAtom = 0;
    int stampsInFlight = 0;

    void reportHold()
    {
        if (grabWitness.isHeldElsewhere() == reportedHeld)
            return;
        reportedHeld = grabWitness.isHeldElsewhere();
        tapLog().notice(reportedHeld ? QStringLiteral("hotkey transport: another program holds the keyboard")
                                     : QStringLiteral("hotkey transport: the keyboard is free again"));
        if (holdHandler)
            callOwner([&] { holdHandler(reportedHeld); });
    }
    // Calls back into the owner unless stop was asked for. finishThread()
    // leaves a thread behind only while no call is under way, and a call that
    // starts after the request is not made.
    template <typename Call>
    void callOwner(Call &&call)
    {
        ++callbacksUnderWay;
        if (!stopRequested)
            call();
        --callbacksUnderWay;
    }
    void stampGrabChange()
    {
        if (!stampWindow)
            return;
        grabWitness.grabsChanging();
        XChangeProperty(control, stampWindow, stampAtom, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        ++stampsInFlight;
    }

    void wake() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] auto written = ::write(wakeFd, &one, sizeof one);
        }
    }

    void finishStart(StartState state)
    {
        std::lock_guard guard(lock);
        if (startState == StartState::Starting)
            startState = state;
        changed.notify_all();
    }

    void run();
    bool setUp();
    void tearDown();
    void applyGrabs();
    void releaseGrabs();
    void rememberRoutedPress(unsigned keycode, std::uint32_t time, unsigned state, bool throughGrab,
                             HotkeyDisposition answer)
    {
        routedPresses.push_back({keycode, time, throughGrab, relevantModifiers(state), answer});
        if (routedPresses.size() > routedPressesKept)
            routedPresses.pop_front();
    }
    const RoutedPress *routedPress(unsigned keycode, std::uint32_t time, bool throughGrab) const
    {
        for (const auto &press : routedPresses)
            if (press.keycode == keycode && press.time == time && press.throughGrab == throughGrab)
                return &press;
        return nullptr;
    }
    // Each press reaches both the grab and RECORD once: the other side's
    // record of it is used up when its copy arrives, so a later press of the
    // same key within the same millisecond is not taken for it.
    // With `state`, an answer given for other modifiers is used up but not
    // kept: RECORD copies a press as the keyboard receives it, and while
    // another program's grab holds the keyboard frozen (GNOME Shell's own, on
    // Super pressed alone) the modifiers pressed just before it wait
    // unprocessed, so its copy can lack modifiers the grabbed press carries
    // (seen: Super+Shift+V copied as a bare V and let through as typing).
    std::optional<HotkeyDisposition> takeRoutedPress(unsigned keycode, std::uint32_t time, bool throughGrab,
                                                     std::optional<unsigned> state = std::nullopt)
    {
        for (auto press = routedPresses.begin(); press != routedPresses.end(); ++press)
            if (press->keycode == keycode && press->time == time && press->throughGrab == throughGrab) {
                const HotkeyDisposition answer = press->answer;
                const bool sameModifiers = !state || press->modifiers == relevantModifiers(*state);
                routedPresses.erase(press);
                if (!sameModifiers)
                    return std::nullopt;
                return answer;
            }
        return std::nullopt;
    }
    void handleGrabbedEvent(XEvent &event);
    void handleRecorded(XRecordInterceptData *recorded);
    // Set when RECORD's end-of-data reply has been read.
    bool recordEnded = false;
    void drainRecord();
    HotkeyDisposition route(const std::optional<core::HotkeyKeyEvent> &event)
    {
        auto answer = HotkeyDisposition::PassThrough;
        if (event && handler)
            callOwner([&] { answer = handler(*event); });
        return answer;
    }
    // The modifier keys a press carries as a grab names them: core modifiers
    // only (the layout group a second keyboard layout sets in the state's
    // upper bits is no part of it), without the lock keys.
    unsigned relevantModifiers(unsigned state) const
    {
        constexpr unsigned coreModifiers = ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask
                                           | Mod4Mask | Mod5Mask;
        return state & coreModifiers & ~(X11KeyTranslation::lockMask | masks.numLock);
    }
    bool isGrabbedChord(unsigned keycode, unsigned state) const
    {
        const unsigned relevant = relevantModifiers(state);
        for (const auto &active : activeGrabs)
            if (active.grab.keycode == keycode && active.grab.modifiers == relevant)
                return true;
        return false;
    }

    // Whether the grab connection has this press waiting. The server sends a
    // grabbed press to the grab connection before RECORD's copy goes out, so
    // after a round trip the copy is queued there, or the press was not
    // grabbed (its grab was taken just after it).
    // `anyPressQueued` tells whether any grabbed press waits there: until it
    // is answered the keyboard is frozen by our own grab, and presses made
    // meanwhile reach RECORD before they reach a grab.
    // With no window focused the server hands a press to no one, a passive
    // grab on the root included, without anybody holding the keyboard. Only
    // then is the keyboard tried: a grab of it succeeds unless another
    // program (a screen locker) holds it, and is let go at once. No window
    // sees the try, as none has the focus.
    bool wentToNoWindow()
    {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(control, &focus, &revert);
        if (focus != None)
            return false;
        const Window root = DefaultRootWindow(control);
        if (XGrabKeyboard(control, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
            return false;
        XUngrabKeyboard(control, CurrentTime);
        XFlush(control);
        return true;
    }
    bool grabCopyIsQueued(unsigned keycode, std::uint32_t time, bool *anyPressQueued = nullptr)
    {
        XSync(control, False);
        struct Wanted {
            unsigned keycode;
            std::uint32_t time;
            bool found;
            bool anyPress;
        } wanted{keycode, time, false, false};
        XEvent unused;
        // The predicate never takes an event: it only looks through the queue.
        XCheckIfEvent(
            control, &unused,
            [](Display *, XEvent *event, XPointer argument) -> Bool {
                auto *w = reinterpret_cast<Wanted *>(argument);
                if (event->type == KeyPress) {
                    w->anyPress = true;
                    if (event->xkey.keycode == w->keycode && std::uint32_t(event->xkey.time) == w->time)
                        w->found = true;
                }
                return False;
            },
            reinterpret_cast<XPointer>(&wanted));
        if (anyPressQueued)
            *anyPressQueued = wanted.anyPress;
        return wanted.found;
    }
    // True while a grabbed press is being answered (the keyboard waits for us).
    bool answeringGrab = false;

    static void recordCallback(XPointer closure, XRecordInterceptData *recorded)
    {
        reinterpret_cast<Private *>(closure)->handleRecorded(recorded);
    }
};

bool X11HotkeyTransport::Private::setUp()
{
    installErrorHandlerOnce();
    recordEnded = false;
    control = x11::openDisplay(displayArgument(displayName));
    data = control ? x11::openDisplay(displayArgument(displayName)) : nullptr;
    if (!control || !data) {
        tapLog().error(QStringLiteral("hotkey transport: cannot open the X display"));
        return false;
    }
    XSetIOErrorExitHandler(control, markConnectionLost, &connectionLost);
    XSetIOErrorExitHandler(data, markConnectionLost, &connectionLost);

    if (!hasExtension(control, "RECORD") || (mode == Mode::GrabAndRecord && !hasExtension(control, "XTEST"))) {
        tapLog().error(QStringLiteral("hotkey transport: the X server lacks RECORD or XTEST"));
        return false;
    }
    masks = x11::readModifierMasks(control);
    if (mode == Mode::GrabAndRecord) {
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        stampWindow = XCreateWindow(control, DefaultRootWindow(control), -1, -1, 1, 1, 0, 0, InputOnly,
                                    CopyFromParent, CWEventMask, &attributes);
        stampAtom = XInternAtom(control, "_ONDREL_GRAB_STAMP", False);
    }
    // Held grabbed keys then repeat as presses without releases, so a repeat is
    // a press of a key that is still down.
    XkbSetDetectableAutoRepeat(control, True, nullptr);

    XRecordRange *range = XRecordAllocRange();
    if (!range)
        return false;
    range->device_events.first = KeyPress;
    range->device_events.last = KeyRelease;
    XRecordClientSpec clients = XRecordAllClients;
    {
        ScopedErrorTrap trap(control);
        recordContext = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        if (trap.errorCode() != 0)
            recordContext = 0;
    }
    XFree(range);
    if (!recordContext) {
        tapLog().error(QStringLiteral("hotkey transport: cannot create a RECORD context"));
        return false;
    }
    // Returns once the server's start-of-data reply has come: from here on
    // every key event is recorded, before the transport reports ready.
    if (!XRecordEnableContextAsync(data, recordContext, recordCallback, reinterpret_cast<XPointer>(this))) {
        tapLog().error(QStringLiteral("hotkey transport: cannot enable the RECORD context"));
        return false;
    }
    XFlush(data);
    return true;
}

void X11HotkeyTransport::Private::tearDown()
{
    if (control && !connectionLost) {
        releaseGrabs();
        if (stampWindow)
            XDestroyWindow(control, stampWindow);
        if (recordContext) {
            XRecordDisableContext(control, recordContext);
            if (mode == Mode::RecordOnly)
                drainRecord();
            XRecordFreeContext(control, recordContext);
        }
        XSync(control, False);
    }
    recordContext = 0;
    for (Display *display : {data, control}) {
        if (!display)
            continue;
        if (connectionLost)
            // Xlib can still hold a broken connection's lock: closing it would
            // wait for ever. Only its descriptor is let go; the server is gone.
            ::close(ConnectionNumber(display));
        else
            XCloseDisplay(display);
    }
    data = nullptr;
    control = nullptr;
    grabDown.clear();
    replayedDown.clear();
    recordDown.clear();
    releasedThroughGrab.clear();
    releaseSkippedInRecord.clear();
    routedPresses.clear();
    stampWindow = 0;
    stampsInFlight = 0;
    grabWitness.reset();
    reportHold();
    std::lock_guard guard(lock);
    grabbed.clear();
    appliedGeneration = wantedGeneration;
    changed.notify_all();
}

void X11HotkeyTransport::Private::releaseGrabs()
{
    const Window root = DefaultRootWindow(control);
    for (const auto &[keycode, modifiers] : heldGrabs)
        XUngrabKey(control, int(keycode), modifiers, root);
    heldGrabs.clear();
    activeGrabs.clear();
    XFlush(control);
}

void X11HotkeyTransport::Private::applyGrabs()
{
    std::vector<HotkeyChord> chords;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(lock);
        chords = wantedChords;
        generation = wantedGeneration;
    }
    if (mode == Mode::GrabAndRecord) {
        // Only what changed is touched: a grab that stays wanted is never let
        // go, so a press of its chord (or a held chord's auto-repeat) never
        // falls into a gap and reaches the focused window unrouted.
        using XGrab = std::pair<unsigned, unsigned>;
        const Window root = DefaultRootWindow(control);
        // Lock and NumLock must not stop a shortcut, so each of their variants is grabbed too.
        const std::set<unsigned> variants{0u, X11KeyTranslation::lockMask, masks.numLock,
                                          X11KeyTranslation::lockMask | masks.numLock};
        struct Wanted {
            HotkeyChord chord;
            X11KeyTranslation::X11Grab grab;
            std::vector<XGrab> xGrabs;
        };
        std::vector<Wanted> wanted;
        std::set<XGrab> wantedGrabs;
        for (const auto &chord : chords) {
            const auto grab = X11KeyTranslation::grabFor(chord, masks);
            if (!grab) {
                tapLog().notice(QStringLiteral("hotkey transport: no X key for %1").arg(describeChord(chord)));
                continue;
            }
            Wanted entry{chord, *grab, {}};
            for (unsigned variant : variants)
                entry.xGrabs.emplace_back(grab->keycode, grab->modifiers | variant);
            wantedGrabs.insert(entry.xGrabs.begin(), entry.xGrabs.end());
            wanted.push_back(std::move(entry));
        }

        bool changed = false;
        for (auto held = heldGrabs.begin(); held != heldGrabs.end();) {
            if (wantedGrabs.contains(*held)) {
                ++held;
                continue;
            }
            XUngrabKey(control, int(held->first), held->second, root);
            held = heldGrabs.erase(held);
            changed = true;
        }

        activeGrabs.clear();
        for (const auto &entry : wanted) {
            std::vector<XGrab> added;
            for (const auto &xGrab : entry.xGrabs)
                if (!heldGrabs.contains(xGrab))
                    added.push_back(xGrab);
            if (!added.empty()) {
                changed = true;
                ScopedErrorTrap trap(control);
                for (const auto &[keycode, modifiers] : added)
                    XGrabKey(control, int(keycode), modifiers, root, False, GrabModeAsync, GrabModeSync);
                if (const int error = trap.errorCode()) {
                    tapLog().error(QStringLiteral("hotkey transport: %1 is taken by another program (X error %2)")
                                       .arg(describeChord(entry.chord))
                                       .arg(error));
                    for (const auto &[keycode, modifiers] : added)
                        XUngrabKey(control, int(keycode), modifiers, root);
                    XSync(control, False);
                    continue;
                }
                heldGrabs.insert(added.begin(), added.end());
            }
            activeGrabs.push_back({entry.grab, entry.chord});
        }
        if (changed)
            stampGrabChange();
        XFlush(control);
    }
    std::lock_guard guard(lock);
    grabbed.clear();
    for (const auto &active : activeGrabs)
        grabbed.push_back(active.chord);
    appliedGeneration = generation;
    changed.notify_all();
}

void X11HotkeyTransport::Private::handleGrabbedEvent(XEvent &event)
{
    if (event.type == PropertyNotify) {
        if (event.xproperty.window == stampWindow && stampsInFlight > 0 && --stampsInFlight == 0)
            grabWitness.grabsSettled(std::uint32_t(event.xproperty.time));
        return;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request == MappingModifier || event.xmapping.request == MappingKeyboard) {
            masks = x11::readModifierMasks(control);
            applyGrabs();
        }
        return;
    }
    if (event.type != KeyPress && event.type != KeyRelease)
        return;
    const XKeyEvent &key = event.xkey;
    const auto time = std::uint32_t(key.time);
    // While a swallowed chord is held every key comes to this connection;
    // RECORD sees those too and routes them, so only the grabbed chord's own
    // key is handled here. With no swallowed key held, a press here comes from
    // one of the passive grabs and the keyboard waits for its answer, even when
    // that grab was let go while the press travelled.
    const bool isChordKey = grabDown.contains(key.keycode)
        || (event.type == KeyPress && (grabDown.empty() || isGrabbedChord(key.keycode, key.state)));
    if (!isChordKey)
        return;
    if (event.type == KeyPress) {
        grabWitness.deliveredPress(key.keycode);
        reportHold();
        // What RECORD has already received happened before this press and is
        // routed first: a release must end the held key, or a quick second
        // press would count as a repeat; the chord's modifiers, pressed just
        // before the key, must not arrive after it, or a hold would read as
        // the modifiers let go at once.
        answeringGrab = true;
        XRecordProcessReplies(data);
        answeringGrab = false;
        // RECORD may have routed this very press already (its grab was taken
        // while it travelled, or let go): its answer is kept, not asked again,
        // unless RECORD saw other modifiers than this press carries.
        std::optional<HotkeyDisposition> disposition = takeRoutedPress(key.keycode, time, false, key.state);
        if (!disposition) {
            const bool isRepeat = grabDown.contains(key.keycode) || replayedDown.contains(key.keycode);
            disposition = route(X11KeyTranslation::keyEvent(true, key.keycode, key.state, isRepeat, masks, time));
            rememberRoutedPress(key.keycode, time, key.state, true, *disposition);
        }
        if (*disposition == HotkeyDisposition::Swallow) {
            replayedDown.erase(key.keycode);
            grabDown.insert(key.keycode);
            XAllowEvents(control, AsyncKeyboard, key.time);
        } else {
            // The focused window gets the press as if nothing had grabbed it.
            replayedDown.insert(key.keycode);
            XAllowEvents(control, ReplayKeyboard, key.time);
        }
        XFlush(control);
        return;
    }
    grabDown.erase(key.keycode);
    replayedDown.erase(key.keycode);
    if (!releaseSkippedInRecord.erase(key.keycode))
        releasedThroughGrab.insert(key.keycode);
    route(X11KeyTranslation::keyEvent(false, key.keycode, key.state, false, masks, time));
}

// After the context is disabled the server still sends what it recorded
// before, then end-of-data: an observer hands those keys on instead of
// dropping them (the fallback's hand-over to the active transport needs them).
// Bounded, so a stop never hangs on a server that does not answer.
void X11HotkeyTransport::Private::drainRecord()
{
    XSync(control, False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!recordEnded && !connectionLost) {
        XRecordProcessReplies(data);
        if (recordEnded)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{ConnectionNumber(data), POLLIN, 0};
        if (::poll(&fd, 1, int(left.count())) < 0 && errno != EINTR)
            break;
        if (fd.revents & (POLLHUP | POLLERR))
            break;
    }
}

void X11HotkeyTransport::Private::handleRecorded(XRecordInterceptData *recorded)
{
    if (recorded->category == XRecordEndOfData)
        recordEnded = true;
    if (recorded->category == XRecordFromServer && recorded->data_len * 4 >= sizeof(xEvent)) {
        const auto *event = reinterpret_cast<const xEvent *>(recorded->data);
        const int type = event->u.u.type & 0x7f;
        const unsigned keycode = event->u.u.detail;
        const unsigned state = event->u.keyButtonPointer.state;
        if (type == KeyPress || type == KeyRelease) {
            const bool isPress = type == KeyPress;
            // A grabbed chord reaches us through the grab; its copy here is not routed twice.
            const auto time = std::uint32_t(event->u.keyButtonPointer.time);
            bool ownedByGrab = false;
            // Whether our own grab may be holding the keyboard frozen now.
            bool ownFreeze = answeringGrab;
            if (mode == Mode::GrabAndRecord) {
                if (isPress) {
                    // A held swallowed key's repeat comes through the grab too;
                    // but the grab connection's view of what is held can lag
                    // behind this one, so the grab's copy is looked for.
                    bool anyQueued = false;
                    ownedByGrab = takeRoutedPress(keycode, time, true).has_value()
                        || ((grabDown.contains(keycode) || isGrabbedChord(keycode, state))
                            && grabCopyIsQueued(keycode, time, &anyQueued));
                    ownFreeze = ownFreeze || anyQueued;
                } else if (grabDown.contains(keycode)) {
                    ownedByGrab = true;
                    releaseSkippedInRecord.insert(keycode);
                } else {
                    ownedByGrab = releasedThroughGrab.erase(keycode) > 0;
                }
            }
            // A grabbed chord pressed while another program holds the keyboard
            // never reaches its grab; neither it nor its release is routed.
            bool kept = false;
            if (mode == Mode::GrabAndRecord && !ownedByGrab) {
                // A press that waits behind our own unanswered grab is only
                // late, not kept: it is routed here as any other key.
                // One that Ondrel's own hold kept from the grab still reaches
                // its shortcut, and says nothing about other programs.
                if (isPress && isGrabbedChord(keycode, state)) {
                    kept = !ownFreeze && !isOwnHold() && !wentToNoWindow() && grabWitness.keptPress(keycode, time);
                } else if (std::uint32_t pressTime = 0; !isPress && grabWitness.hasKeptPress(keycode, &pressTime)) {
                    bool anyQueued = false;
                    const bool arrived = ownFreeze || routedPress(keycode, pressTime, true) != nullptr
                        || grabCopyIsQueued(keycode, pressTime, &anyQueued) || anyQueued;
                    kept = grabWitness.release(keycode, arrived);
                    reportHold();
                }
            }
            const bool isRepeat = isPress && recordDown.contains(keycode);
            if (isPress) {
                recordDown.insert(keycode);
            } else {
                recordDown.erase(keycode);
                replayedDown.erase(keycode);
            }
            if (!ownedByGrab && !kept) {
                const auto answer = route(X11KeyTranslation::keyEvent(isPress, keycode, state, isRepeat, masks, time));
                if (isPress && mode == Mode::GrabAndRecord)
                    rememberRoutedPress(keycode, time, state, false, answer);
            }
        }
    }
    XRecordFreeData(recorded);
}

void X11HotkeyTransport::Private::run()
{
    if (!setUp() || stopRequested) {
        // A set-up that outlived start()'s wait has been given up: it only
        // lets go of what it made.
        tearDown();
        finishStart(StartState::Failed);
        return;
    }
    drainedHoldChanges = ownHolds->changes();
    applyGrabs();
    finishStart(StartState::Ready);

    std::uint64_t seenGeneration = 0;
    {
        std::lock_guard guard(lock);
        seenGeneration = appliedGeneration;
    }
    const int controlFd = ConnectionNumber(control);
    const int dataFd = ConnectionNumber(data);
    while (!stopRequested && !connectionLost) {
        while (!connectionLost && XPending(control) > 0) {
            XEvent event;
            XNextEvent(control, &event);
            handleGrabbedEvent(event);
        }
        if (connectionLost)
            break;
        XRecordProcessReplies(data);
        if (const std::uint64_t holdChanges = ownHolds->changes(); holdChanges != drainedHoldChanges) {
            // An own hold began or ended: what the server sent before now is
            // read while it still counts, so no press made under it is judged.
            XSync(control, False);
            XRecordProcessReplies(data);
            drainedHoldChanges = holdChanges;
        }
        {
            std::unique_lock guard(lock);
            const bool chordsChanged = wantedGeneration != seenGeneration;
            seenGeneration = wantedGeneration;
            guard.unlock();
            if (chordsChanged)
                applyGrabs();
        }
        XFlush(control);
        if (XPending(control) > 0)
            continue;
        pollfd fds[3] = {{controlFd, POLLIN, 0}, {dataFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        if (fds[2].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto readBytes = ::read(wakeFd, &count, sizeof count);
        }
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR))
            connectionLost = true;
    }

    if (connectionLost && !stopRequested) {
        tapLog().error(QStringLiteral("hotkey transport: lost the X connection"));
        // Held keys may never see their release now.
        if (interrupted)
            callOwner([&] { interrupted(); });
    }
    tearDown();
}

X11HotkeyTransport::X11HotkeyTransport(Mode mode, QByteArray displayName)
    : d(std::make_shared<Private>(mode, std::move(displayName)))
{
}

X11HotkeyTransport::~X11HotkeyTransport()
{
    stop();
}

bool X11HotkeyTransport::start(Handler handler, Interrupted interrupted)
{
    {
        std::lock_guard guard(d->lock);
        if (d->running)
            return true;
    }
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->wakeFd < 0)
        return false;
    d->stopRequested = false;
    d->connectionLost = false;
    d->handler = std::move(handler);
    d->interrupted = std::move(interrupted);
    {
        std::lock_guard guard(d->lock);
        d->startState = Private::StartState::Starting;
        d->threadDone = false;
    }
    // The thread holds its own reference: one that is given up (below) may
    // still be waiting on the display after this object has gone.
    d->thread = std::thread([self = d] {
        // Thread names are limited to 15 characters.
        pthread_setname_np(pthread_self(), "hotkeys.tap");
        self->run();
        std::lock_guard guard(self->lock);
        self->threadDone = true;
        self->changed.notify_all();
    });

    bool ready = false;
    bool late = false;
    {
        std::unique_lock guard(d->lock);
        d->changed.wait_for(guard, std::chrono::seconds(1),
                            [&] { return d->startState != Private::StartState::Starting; });
        ready = d->startState == Private::StartState::Ready;
        late = d->startState == Private::StartState::Starting;
        // A thread that comes up after the wait is told to stop below and
        // tears down what it made, so nothing stays installed.
        d->startState = ready ? Private::StartState::Ready : Private::StartState::Failed;
        d->running = ready;
    }
    if (late)
        // Nothing else says so: the set-up failures log their own reason.
        tapLog().notice(QStringLiteral("hotkey transport: not ready within a second, not started"));
    if (!ready)
        finishThread();
    return ready;
}

void X11HotkeyTransport::stop()
{
    {
        std::lock_guard guard(d->lock);
        if (!d->running && !d->thread.joinable())
            return;
        d->running = false;
    }
    finishThread();
    std::lock_guard guard(d->lock);
    d->startState = Private::StartState::Idle;
}

void X11HotkeyTransport::finishThread()
{
    d->stopRequested = true;
    d->wake();
    bool done = true;
    if (d->thread.joinable()) {
        std::unique_lock guard(d->lock);
        done = d->changed.wait_for(guard, threadEndWait, [&] { return d->threadDone; });
    }
    // A callback under way may use what the caller is about to destroy: it
    // is waited for (its own wait is the owner's to bound).
    done = done || d->callbacksUnderWay > 0;
    if (done) {
        if (d->thread.joinable())
            d->thread.join();
        ::close(d->wakeFd);
        d->wakeFd = -1;
        d->handler = nullptr;
        d->interrupted = nullptr;
        return;
    }
    // A display that took the connection and stopped answering holds the
    // thread in Xlib with no limit; the caller (the main thread at launch or
    // quit) must not wait with it. The thread keeps the old state, tears down
    // whatever it made once the server answers, and calls nothing: stop is
    // requested, so it never routes a key or reports the connection's end.
    tapLog().error(QStringLiteral("hotkey transport: the display does not answer, its thread is left behind"));
    auto fresh = std::make_shared<Private>(d->mode, d->displayName);
    fresh->ownHolds = d->ownHolds;
    fresh->holdHandler = d->holdHandler;
    {
        std::lock_guard guard(d->lock);
        fresh->wantedChords = d->wantedChords;
        fresh->wantedGeneration = d->wantedGeneration;
        fresh->appliedGeneration = d->wantedGeneration;
    }
    d->thread.detach();
    d = std::move(fresh);
}

void X11HotkeyTransport::setClaimedChords(std::vector<core::HotkeyChord> chords)
{
    {
        std::lock_guard guard(d->lock);
        d->wantedChords = std::move(chords);
        ++d->wantedGeneration;
    }
    d->wake();
}

void X11HotkeyTransport::setKeyboardHoldHandler(std::function<void(bool heldElsewhere)> handler)
{
    d->holdHandler = std::move(handler);
}

void X11HotkeyTransport::setOwnKeyboardHolds(const OwnKeyboardHolds &holds)
{
    d->ownHolds = &holds;
}

bool X11HotkeyTransport::isRunning() const
{
    std::lock_guard guard(d->lock);
    return d->running;
}

bool X11HotkeyTransport::isTrusted(const QByteArray &displayName)
{
    installErrorHandlerOnce();
    Display *display = x11::openDisplay(displayArgument(displayName));
    if (!display)
        return false;
    const bool trusted = hasExtension(display, "XTEST") && hasExtension(display, "RECORD");
    XCloseDisplay(display);
    return trusted;
}

X11ModifierMasks X11HotkeyTransport::modifierMasks(const QByteArray &displayName)
{
    installErrorHandlerOnce();
    Display *display = x11::openDisplay(displayArgument(displayName));
    if (!display)
        return X11ModifierMasks{};
    const X11ModifierMasks masks = x11::readModifierMasks(display);
    XCloseDisplay(display);
    return masks;
}

std::vector<core::HotkeyChord> X11HotkeyTransport::grabbedChords(double timeoutSeconds) const
{
    std::unique_lock guard(d->lock);
    d->changed.wait_for(guard, std::chrono::duration<double>(timeoutSeconds), [&] {
        return !d->running || d->appliedGeneration == d->wantedGeneration;
    });
    return d->running ? d->grabbed : std::vector<core::HotkeyChord>{};
}

} // namespace ferrick::platform
