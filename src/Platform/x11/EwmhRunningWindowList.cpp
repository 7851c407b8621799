/*
 * Keeps a snapshot of the desktop's client windows, in list order and front to back, together with
 * the current desktop. The listener thread selects events on the root and on each client it
 * describes; a relevant event marks the snapshot dirty, and once no events are waiting read
 * rebuilds it completely. The new data is swapped in under a mutex, and the getters return copies
 * under the same mutex, so callers need no X connection and do not wait for X replies. Nothing is
 * signalled; callers ask when they need the state.
 */
#include "Platform/x11/EwmhRunningWindowList.h"

#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"
#include "Platform/x11/X11WindowProcessReader.h"

#include <X11/Xatom.h>

#include <tuple>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace ferrick::platform {

namespace {

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, decoded in the local
// encoding, when the first is missing, empty or not in 8-bit format.
QString readTitle(Display *display, Window window, Atom netWmName, Atom utf8String)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    QString title;
    // The length is counted in 32-bit units, so 1024 reads at most 4096 bytes of title.
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &actualType, &format, &items,
                           &after, &data)
            == Success
        && data && format == 8)
        title = QString::fromUtf8(reinterpret_cast<const char *>(data), int(items));
    // Freed whatever the format, since Xlib may return a buffer that the test above rejects.
    if (data)
        XFree(data);
    if (!title.isEmpty())
        return title;
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return title;
}

} // namespace

struct EwmhRunningWindowList::Private {
    Atom clientList = None;
    Atom clientListStacking = None;
    Atom currentDesktopAtom = None;
    Atom windowType = None;
    Atom typeNormal = None;
    Atom typeDialog = None;
    Atom wmState = None;
    Atom skipTaskbar = None;
    Atom stateHidden = None;
    Atom wmDesktop = None;
    Atom wmName = None;
    Atom utf8String = None;
    Atom frameExtents = None;
    // Guards windows, stacked and currentDesktop. The atoms, watched, dirty and processes are used
    // by the listener thread's callbacks alone and need no lock.
    mutable std::mutex mutex;
    std::vector<ClientWindow> windows;
    std::vector<ClientWindow> stacked;
    std::optional<qint64> currentDesktop;
    // Clients whose events are already selected, so that repeated reads do not select them again.
    std::unordered_set<unsigned long> watched;
    bool dirty = false;
    std::optional<x11::X11WindowProcessReader> processes;
    std::unique_ptr<x11::X11ListenerThread> thread;

    bool setup(Display *display)
    {
        clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        clientListStacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
        currentDesktopAtom = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        processes.emplace(display);
        windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        typeNormal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
        typeDialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
        wmState = XInternAtom(display, "_NET_WM_STATE", False);
        skipTaskbar = XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False);
        stateHidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        wmDesktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
        wmName = XInternAtom(display, "_NET_WM_NAME", False);
        utf8String = XInternAtom(display, "UTF8_STRING", False);
        frameExtents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
        // Comes before the first read so that a window list changing meanwhile causes another
        // read.
        XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
        read(display);
        XFlush(display);
        return true;
    }

    bool isWatchedProperty(Atom atom) const
    {
        // A change of window type or class alone triggers no read; the next read for another
        // reason picks it up.
        return atom == wmState || atom == wmDesktop || atom == wmName || atom == XA_WM_NAME || atom == frameExtents;
    }

    void handle(Display *display, XEvent &event)
    {
        if (event.type == PropertyNotify) {
            const Atom atom = event.xproperty.atom;
            if (event.xproperty.window == DefaultRootWindow(display))
                dirty = dirty || atom == clientList || atom == clientListStacking || atom == currentDesktopAtom;
            else
                dirty = dirty || isWatchedProperty(atom);
        } else if (event.type == ConfigureNotify || event.type == MapNotify || event.type == UnmapNotify) {
            dirty = true;
        }
        // A burst of changes (a window dragged) is read once, after the last of it.
        if (dirty && XPending(display) == 0) {
            dirty = false;
            read(display);
        }
    }

    ClientWindow describe(Display *display, Window window)
    {
        ClientWindow client;
        client.windowId = window;
        client.pid = processes->processOf(display, window);
        std::tie(client.wmInstance, client.wmClass) = x11::readClassHint(display, window);
        // A window without a type is normal (EWMH); a dock, desktop, toolbar … is not.
        const std::vector<unsigned long> types = x11::readLongList(display, window, windowType, XA_ATOM);
        // EWMH lists types in order of preference, so only the first one decides.
        const bool normal = types.empty() || types.front() == typeNormal || types.front() == typeDialog;
        bool skipped = false;
        for (const unsigned long state : x11::readLongList(display, window, wmState, XA_ATOM)) {
            skipped = skipped || state == skipTaskbar;
            client.isHidden = client.isHidden || state == stateHidden;
        }
        client.isRegular = normal && !skipped;
        // Xlib delivers 32-bit values in longs and may extend the sign on 64-bit systems. The mask
        // makes the EWMH value for "all desktops" 4294967295 in either case, never -1. Without the
        // property, desktop stays unset.
        if (const auto desktop = x11::readLongProperty(display, window, wmDesktop, XA_CARDINAL))
            client.desktop = qint64(*desktop & 0xFFFFFFFFul);
        client.title = readTitle(display, window, wmName, utf8String);

        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes)) {
            client.isViewable = attributes.map_state == IsViewable;
            int x = 0, y = 0;
            Window child = None;
            // Attributes give a position relative to the parent, often the window manager's frame,
            // so the client's origin is translated to the root.
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
            const std::vector<unsigned long> extents = x11::readLongList(display, window, frameExtents, XA_CARDINAL);
            // The order is left, right, top, bottom; a list of another length counts as no frame.
            // A client of 800 by 600 at (105, 130) with extents 5, 5, 30, 5 gives a frame at (100,
            // 100) of 810 by 635.
            const long left = extents.size() == 4 ? long(extents[0]) : 0;
            const long right = extents.size() == 4 ? long(extents[1]) : 0;
            const long top = extents.size() == 4 ? long(extents[2]) : 0;
            const long bottom = extents.size() == 4 ? long(extents[3]) : 0;
            client.frame = QRect(int(x - left), int(y - top), int(attributes.width + left + right),
                                 int(attributes.height + top + bottom));
        }
        if (!watched.contains(window)) {
            // Title, state, desktop and moves of the client arrive as events.
            XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
            watched.insert(window);
        }
        return client;
    }

    // Builds everything in local variables first, because describing each client takes round trips
    // to the server and a getter should not wait for them.
    void read(Display *display)
    {
        // A client that closes while it is read answers BadWindow, which the
        // listener thread's trap turns into empty properties.
        const Window root = DefaultRootWindow(display);
        std::unordered_map<unsigned long, ClientWindow> described;
        std::vector<ClientWindow> result;
        for (const unsigned long window : x11::readLongList(display, root, clientList, XA_WINDOW)) {
            ClientWindow client = describe(display, Window(window));
            // Kept by id so that the stacking order below reuses these descriptions instead of
            // asking the server again.
            described.emplace(window, client);
            result.push_back(std::move(client));
        }
        std::vector<ClientWindow> frontToBack;
        const std::vector<unsigned long> stacking = x11::readLongList(display, root, clientListStacking, XA_WINDOW);
        // EWMH stacks from bottom to top, hence the reverse walk: stacking B, C, A gives A, C, B.
        // Ids that are not in the client list are skipped.
        for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
            if (const auto found = described.find(*it); found != described.end())
                frontToBack.push_back(found->second);
        }
        // Without a stacking list the client list is reversed. EWMH orders it by first mapping, so
        // the newest window counts as frontmost.
        if (stacking.empty())
            frontToBack.assign(result.rbegin(), result.rend());
        std::unordered_set<unsigned long> present;
        for (const ClientWindow &client : result)
            present.insert(client.windowId);
        // Ids can be reused after a window closes. Forgetting the old one makes describe select
        // events on a new window with the same id.
        std::erase_if(watched, [&](unsigned long window) { return !present.contains(window); });
        std::optional<qint64> desktop;
        if (const auto current = x11::readLongProperty(display, root, currentDesktopAtom, XA_CARDINAL))
            desktop = qint64(*current);
        // All three values are replaced under one lock. Separate getter calls can still fall on
        // either side of a replacement and see different snapshots.
        std::lock_guard guard(mutex);
        windows = std::move(result);
        stacked = std::move(frontToBack);
        currentDesktop = desktop;
    }
};

EwmhRunningWindowList::EwmhRunningWindowList()
    : d(std::make_unique<Private>())
{
    Private *p = d.get();
    d->thread = std::make_unique<x11::X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                         [p](Display *display, XEvent &e) { p->handle(display, e); });
}

EwmhRunningWindowList::~EwmhRunningWindowList()
{
    // The callbacks use the mutex and lists through a plain pointer, so the thread is destroyed
    // before them.
    d->thread.reset();
}

bool EwmhRunningWindowList::isListening() const
{
    return d->thread && d->thread->isListening();
}

std::vector<ClientWindow> EwmhRunningWindowList::clientWindows() const
{
    // The returned copy is made before the guard releases the mutex.
    std::lock_guard guard(d->mutex);
    return d->windows;
}

std::vector<ClientWindow> EwmhRunningWindowList::windowsFrontToBack() const
{
    std::lock_guard guard(d->mutex);
    return d->stacked;
}

std::optional<qint64> EwmhRunningWindowList::currentDesktop() const
{
    std::lock_guard guard(d->mutex);
    return d->currentDesktop;
}

} // namespace ferrick::platform
