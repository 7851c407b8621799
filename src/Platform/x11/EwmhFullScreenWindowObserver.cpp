/*
 * Tracks whether the active window of another process is full screen, and where. On the listener
 * thread, handle filters events down to those that can matter and refresh then reads the whole
 * state again, posting it only when it differs from the last post. On the main thread, deliver
 * converts the sighting to the program's coordinates, finds its display and emits the change
 * signal. The two threads share no mutable state: sightings cross by value through the queue.
 */
#include "Platform/x11/EwmhFullScreenWindowObserver.h"

#include "Platform/MainQueue.h"
#include "Platform/ScreenService.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"
#include "Platform/x11/X11WindowProcessReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include <unistd.h>

namespace ferrick::platform {

namespace {

/// What the listener thread last saw, in root coordinates.
struct Sighting {
    unsigned long window = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;

    // Comparing every field lets refresh drop repeats while still noticing a move or resize of the
    // same window.
    friend bool operator==(const Sighting &, const Sighting &) = default;
};

} // namespace

struct EwmhFullScreenWindowObserver::Private {
    MainQueue &queue;
    ScreenService &screens;
    std::function<core::Rect()> primaryQtGeometry;
    core::Signal<> changed;
    std::optional<FullScreenWindow> current; // main thread
    // Lets a queued delivery find out whether this object still exists: the destructor sets the
    // pointer inside to null, and closures hold the cell only weakly.
    std::shared_ptr<Private *> self = std::make_shared<Private *>(this);

    // Listener thread only.
    Atom activeWindow = None;
    Atom wmState = None;
    Atom stateFullScreen = None;
    Atom stateHidden = None;
    std::optional<x11::X11WindowProcessReader> processes;
    qint64 ownPid = 0;
    // The window whose events are selected, or 0 for none. While a window of this process is
    // active it keeps naming the previous one.
    unsigned long watched = 0;
    std::optional<Sighting> reported;
    // Tells "nothing posted yet" from "posted that there is no full-screen window"; an empty
    // `reported` alone could mean either.
    bool hasReported = false;
    std::unique_ptr<x11::X11ListenerThread> thread;

    Private(MainQueue &queue, ScreenService &screens, std::function<core::Rect()> primaryQtGeometry)
        : queue(queue)
        , screens(screens)
        , primaryQtGeometry(std::move(primaryQtGeometry))
        , ownPid(qint64(::getpid()))
    {
    }

    bool setup(Display *display)
    {
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        wmState = XInternAtom(display, "_NET_WM_STATE", False);
        stateFullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
        stateHidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        processes.emplace(display);
        // Must come before the first refresh, or a change of the active window between the two
        // would be missed.
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        // Property changes only tell what comes next: the window already
        // active is read once and reported first.
        refresh(display);
        XFlush(display);
        return true;
    }

    void handle(Display *display, XEvent &event)
    {
        const Window root = DefaultRootWindow(display);
        switch (event.type) {
        // The root tells which window is active; the watched window tells its own state. Late
        // events from a window no longer watched match neither test and are dropped.
        case PropertyNotify:
            if ((event.xproperty.window == root && event.xproperty.atom == activeWindow)
                || (event.xproperty.window == watched && event.xproperty.atom == wmState))
                refresh(display);
            return;
        case ConfigureNotify:
            if (event.xconfigure.window == watched)
                refresh(display);
            return;
        case DestroyNotify:
            if (event.xdestroywindow.window == watched) {
                // Forgotten before the refresh, so that refresh does not try to deselect events on
                // a window that is gone.
                watched = 0;
                refresh(display);
            }
            return;
        default:
            return;
        }
    }

    /// Follows the active window (leaving this process's windows aside) and
    /// reports when its full-screen state or geometry changed.
    void refresh(Display *display)
    {
        // A window that closes while it is read answers BadWindow; this trap
        // turns that into "not full screen" without failing the listener.
        x11::X11ErrorTrap trap(display);
        const Window root = DefaultRootWindow(display);
        const unsigned long active = x11::readLongProperty(display, root, activeWindow, XA_WINDOW).value_or(0);
        // A window without a process id compares unequal to ownPid and so counts as foreign.
        const bool isOwn = active != 0 && processes->processOf(display, active) == ownPid;
        // For an own window the watch stays put. If window A is full screen and this program's
        // panel becomes active, A is sighted again with the same values and nothing is posted.
        // When no window is active, the watch drops to 0 and the sighting is empty.
        if (!isOwn && active != watched) {
            if (watched != 0)
                XSelectInput(display, watched, NoEventMask);
            watched = active;
            if (watched != 0)
                XSelectInput(display, watched, PropertyChangeMask | StructureNotifyMask);
        }
        std::optional<Sighting> seen = sight(display, watched);
        // An error recorded during this pass discards the sighting, since its values may be
        // incomplete.
        if (trap.errorCode() != 0)
            seen.reset();
        // The first pass gets through even with an empty sighting; later ones only when something
        // differs.
        if (hasReported && seen == reported)
            return;
        hasReported = true;
        reported = seen;
        post(seen);
    }

    std::optional<Sighting> sight(Display *display, unsigned long window) const
    {
        if (window == 0)
            return std::nullopt;
        const std::vector<unsigned long> states = x11::readLongList(display, window, wmState, XA_ATOM);
        const auto has = [&states](Atom atom) { return std::find(states.begin(), states.end(), atom) != states.end(); };
        // A minimized window can keep its full-screen state, so the hidden state has to rule it
        // out.
        if (!has(stateFullScreen) || has(stateHidden))
            return std::nullopt;
        XWindowAttributes attributes;
        Window child = None;
        Sighting sighting{window};
        // The position in the attributes is relative to the parent, which is often a window
        // manager's frame. Translating the window's own origin (0, 0) gives root coordinates
        // whatever the nesting.
        if (!XGetWindowAttributes(display, window, &attributes)
            || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &sighting.x, &sighting.y,
                                      &child))
            return std::nullopt;
        sighting.width = unsigned(attributes.width);
        sighting.height = unsigned(attributes.height);
        return sighting;
    }

    void post(std::optional<Sighting> seen)
    {
        std::weak_ptr<Private *> weak = self;
        queue.post([weak, seen] {
            const auto alive = weak.lock();
            if (alive && *alive)
                (*alive)->deliver(seen);
        });
    }

    // Main thread.
    void deliver(const std::optional<Sighting> &seen)
    {
        std::optional<FullScreenWindow> next;
        if (seen) {
            FullScreenWindow window;
            window.window = seen->window;
            // Done here rather than on the listener thread because primaryQtGeometry and screens
            // belong to the main thread.
            window.frame = ScreenCoordinates::fromQt(seen->x, seen->y, seen->width, seen->height, primaryQtGeometry());
            for (const ScreenInfo &screen : screens.screens()) {
                // The centre decides, so a window that overlaps two displays gets one number: the
                // first display containing that point. If none does, displayNumber keeps its
                // default.
                if (screen.frame.contains(window.frame.center())) {
                    window.displayNumber = screen.displayNumber;
                    break;
                }
            }
            next = window;
        }
        // Checked again after conversion: a first, empty sighting equals the initial empty
        // `current`, so starting without a full-screen window emits nothing.
        if (next == current)
            return;
        current = next;
        changed.emit();
    }
};

EwmhFullScreenWindowObserver::EwmhFullScreenWindowObserver(MainQueue &mainQueue, ScreenService &screens,
                                                           std::function<core::Rect()> primaryQtGeometry,
                                                           const QByteArray &displayName)
    : d(std::make_unique<Private>(mainQueue, screens, std::move(primaryQtGeometry)))
{
    Private *p = d.get();
    d->thread = std::make_unique<x11::X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                         [p](Display *display, XEvent &e) { p->handle(display, e); },
                                                         displayName);
}

EwmhFullScreenWindowObserver::~EwmhFullScreenWindowObserver()
{
    *d->self = nullptr;
    // Destroyed explicitly while the rest of Private is intact, because the thread's callbacks
    // hold a plain pointer to it.
    d->thread.reset();
}

bool EwmhFullScreenWindowObserver::isListening() const
{
    return d->thread && d->thread->isListening();
}

std::optional<FullScreenWindow> EwmhFullScreenWindowObserver::activeFullScreenWindow() const
{
    return d->current;
}

core::Subscription EwmhFullScreenWindowObserver::observeChanges(std::function<void()> handler)
{
    return d->changed.connect(std::move(handler));
}

} // namespace ferrick::platform
