/*
 * Tells which task-bar button the pointer is over, using an X connection served by a listener
 * thread. A session caches client properties, dock rectangles and buttons; server events refresh a
 * client or mark a list dirty, and a raw pointer move rebuilds the dirty lists, asks for the
 * position, hit-tests it and posts a changed answer to the main queue. The event handling keeps
 * these caches on the listener thread, so they need no lock. Stopping first silences reports
 * already queued, then joins the thread.
 */
#include "Platform/x11/X11DockIconTracker.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"
#include "Platform/x11/X11WindowProcessReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <tuple>
#include <map>
#include <vector>

namespace ferrick::platform {

namespace {

// What was read from one listed window, kept so that a pointer move needs no property requests for
// it.
struct Client {
    std::optional<qint64> pid;
    QString wmInstance;
    QString wmClass;
    std::optional<QRect> icon;
    bool isDock = false;
};

} // namespace

// A button counts only where a dock also contains the pointer, so a rectangle still published for
// a hidden dock gives no hit. With a dock at (0,1032) sized 1920x48 and a button at (100,1036)
// sized 40x40, (120,1050) hits the button and (120,1000) gives nothing. Where buttons overlap, the
// first in the list wins.
std::optional<DockIconHit> dockIconHitAt(const QPoint &pointer, const std::vector<QRect> &docks,
                                         const std::vector<DockIconHit> &buttons)
{
    const bool onDock =
        std::any_of(docks.begin(), docks.end(), [&](const QRect &dock) { return dock.contains(pointer); });
    if (!onDock)
        return std::nullopt;
    for (const DockIconHit &button : buttons)
        if (button.iconRect.contains(pointer))
            return button;
    return std::nullopt;
}

struct X11DockIconTracker::Session {
    MainQueue &queue;
    Handler handler;
    /// Cleared on the main thread by stop(); queued reports check it there.
    std::shared_ptr<bool> live = std::make_shared<bool>(true);

    // Listener thread only.
    int xiOpcode = 0;
    Atom clientList = 0, iconGeometry = 0, windowType = 0, typeDock = 0;
    // Optional because it needs the display, which setup() supplies.
    std::optional<x11::X11WindowProcessReader> processes;
    std::map<Window, Client> clients;
    std::vector<QRect> docks;
    bool docksDirty = true;
    std::vector<DockIconHit> buttons;
    bool buttonsDirty = true;
    // Tells "nothing reported yet" from "last reported no button", since `last` is empty in both
    // cases.
    bool emitted = false;
    std::optional<DockIconHit> last;
    // Declared last and so destroyed first: the thread's callbacks use the members above through a
    // plain pointer.
    std::unique_ptr<x11::X11ListenerThread> thread;

    Session(MainQueue &queue, Handler handler)
        : queue(queue)
        , handler(std::move(handler))
    {
    }

    bool setup(Display *display)
    {
        const std::optional<int> opcode = x11::selectRawInput(display, {XI_RawMotion});
        if (!opcode)
            return false;
        xiOpcode = *opcode;
        clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        iconGeometry = XInternAtom(display, "_NET_WM_ICON_GEOMETRY", False);
        processes.emplace(display);
        windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        typeDock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        const Window root = DefaultRootWindow(display);
        // Substructure events on the root also cover top-level windows missing from the client
        // list, so docks found by scanDocks() alone still mark the list dirty.
        XSelectInput(display, root, PropertyChangeMask | SubstructureNotifyMask);
        {
            // A client that goes away meanwhile is no reason to give up.
            x11::X11ErrorTrap trap(display);
            readClients(display);
            trap.errorCode();
        }
        XFlush(display);
        return true;
    }

    bool isDockType(Display *display, Window window) const
    {
        const std::vector<unsigned long> types = x11::readLongList(display, window, windowType, XA_ATOM);
        return std::find(types.begin(), types.end(), typeDock) != types.end();
    }

    std::optional<QRect> readIcon(Display *display, Window window) const
    {
        const std::vector<unsigned long> values = x11::readLongList(display, window, iconGeometry, XA_CARDINAL);
        // Four values are needed: x, y, width and height. An absent property or an empty rectangle
        // means the client has no button.
        if (values.size() < 4 || values[2] == 0 || values[3] == 0)
            return std::nullopt;
        // The position may be negative on some desktops, so it is narrowed to a signed 32-bit
        // value: 0xFFFFFFF6 becomes -10.
        return QRect(int(long(values[0])), int(long(values[1])), int(values[2]), int(values[3]));
    }

    void readClient(Display *display, Window window, Client &client)
    {
        if (const auto pid = processes->processOf(display, window))
            client.pid = *pid;
        std::tie(client.wmInstance, client.wmClass) = x11::readClassHint(display, window);
        client.icon = readIcon(display, window);
        client.isDock = isDockType(display, window);
    }

    // Builds the new map from the listed windows, so clients that left the list drop out. Known
    // ones keep their cached entry, which handle() updates, and just the new ones cost requests.
    void readClients(Display *display)
    {
        const std::vector<unsigned long> listed =
            x11::readLongList(display, DefaultRootWindow(display), clientList, XA_WINDOW);
        std::map<Window, Client> next;
        for (const unsigned long id : listed) {
            const Window window = Window(id);
            if (const auto known = clients.find(window); known != clients.end()) {
                next.emplace(window, known->second);
                continue;
            }
            // Events are selected before the properties are read: a change made in between then
            // arrives as an event instead of being missed.
            XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
            Client client;
            readClient(display, window, client);
            next.emplace(window, std::move(client));
        }
        clients = std::move(next);
        docksDirty = true;
        buttonsDirty = true;
    }

    std::optional<QRect> rootRect(Display *display, Window window) const
    {
        // An unmapped window, or one with an unmapped ancestor, is not viewable and yields no
        // rectangle.
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        // The attributes give a position relative to the parent, which may be a window manager's
        // frame, so the window's own origin is translated to root coordinates.
        if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            return std::nullopt;
        return QRect(x, y, attributes.width, attributes.height);
    }

    void scanDocks(Display *display)
    {
        // A window can vanish between being listed and being queried; the trap takes the error and
        // the failed call leaves that window out.
        x11::X11ErrorTrap trap(display);
        docks.clear();
        for (const auto &[window, client] : clients)
            if (client.isDock)
                if (const auto rect = rootRect(display, window))
                    docks.push_back(*rect);
        // Docks the window manager does not list are top-level windows of their own.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i)
                if (!clients.count(children[i]) && isDockType(display, children[i]))
                    if (const auto rect = rootRect(display, children[i]))
                        docks.push_back(*rect);
            if (children)
                XFree(children);
        }
        trap.errorCode();
        docksDirty = false;
    }

    void rebuildButtons()
    {
        buttons.clear();
        for (const auto &[window, client] : clients)
            if (client.icon && !client.isDock)
                buttons.push_back(DockIconHit{client.pid, client.wmInstance, client.wmClass, quint64(window), *client.icon});
        buttonsDirty = false;
    }

    void pointerMoved(Display *display)
    {
        // QueuedAlready looks just at events Xlib has already read, so this neither blocks nor
        // asks the server. With three moves in a row queued, the first two return here and the
        // third queries the pointer.
        if (XEventsQueued(display, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(display, &next);
            if (next.type == GenericEvent && next.xcookie.extension == xiOpcode && next.xcookie.evtype == XI_RawMotion)
                return; // a later move of the same burst answers
        }
        if (docksDirty)
            scanDocks(display);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask))
            return;
        if (buttonsDirty)
            rebuildButtons();
        emitIfChanged(dockIconHitAt(QPoint(rootX, rootY), docks, buttons));
    }

    // Compares by button rather than by the whole hit, so moving within one button posts nothing.
    // The first answer is posted even when it is empty.
    void emitIfChanged(const std::optional<DockIconHit> &hit)
    {
        if (emitted && last.has_value() == hit.has_value() && (!hit || hit->sameButton(*last)))
            return;
        emitted = true;
        last = hit;
        // The task holds copies of the flag, the handler and the hit, so it can run after the
        // session is gone; a cleared flag then makes it do nothing.
        queue.post([live = live, handler = handler, hit] {
            if (*live && handler)
                handler(hit);
        });
    }

    void handle(Display *display, XEvent &event)
    {
        if (event.type == GenericEvent) {
            if (event.xcookie.extension != xiOpcode)
                return;
            // The cookie names its event type before its data is fetched. The data is released
            // unused, because raw motion carries device movement and not a screen position.
            const bool motion = event.xcookie.evtype == XI_RawMotion;
            if (XGetEventData(display, &event.xcookie))
                XFreeEventData(display, &event.xcookie);
            if (motion)
                pointerMoved(display);
            return;
        }
        switch (event.type) {
        case PropertyNotify:
            if (event.xproperty.window == DefaultRootWindow(display) && event.xproperty.atom == clientList) {
                readClients(display);
            } else if (const auto found = clients.find(event.xproperty.window); found != clients.end()) {
                if (event.xproperty.atom == iconGeometry) {
                    found->second.icon = readIcon(display, found->first);
                    buttonsDirty = true;
                } else if (event.xproperty.atom == windowType) {
                    found->second.isDock = isDockType(display, found->first);
                    // A dock's own icon is left out of the buttons, so a type change affects both
                    // lists.
                    docksDirty = buttonsDirty = true;
                }
            }
            break;
        case MapNotify:
        case UnmapNotify:
        case DestroyNotify:
        case ConfigureNotify:
            // The scan waits for the next pointer move, so a window being dragged through many
            // configure events costs one scan and not one for each event.
            docksDirty = true;
            break;
        default:
            break;
        }
    }
};

X11DockIconTracker::X11DockIconTracker(MainQueue &queue)
    : m_queue(queue)
{
}

X11DockIconTracker::~X11DockIconTracker()
{
    stop();
}

bool X11DockIconTracker::start(Handler onChange)
{
    stop();
    auto session = std::make_shared<Session>(m_queue, std::move(onChange));
    // A plain pointer, as a shared one held by the thread's callbacks would make the session own
    // itself and never be freed.
    Session *s = session.get();
    session->thread = std::make_unique<x11::X11ListenerThread>([s](Display *d) { return s->setup(d); },
                                                               [s](Display *d, XEvent &e) { s->handle(d, e); });
    if (!session->thread->isListening()) {
        Logger(QStringLiteral("app.ferrick.dock"), QStringLiteral("dock-observer"))
            .error(QStringLiteral("dock hover observer unavailable: no display or no XInput2"));
        *session->live = false;
        return false;
    }
    m_session = std::move(session);
    return true;
}

// The flag is cleared before the join, so reports the thread posts while ending are dropped too.
// Calling this without a session does nothing.
void X11DockIconTracker::stop()
{
    if (!m_session)
        return;
    *m_session->live = false;
    m_session->thread.reset(); // joined
    m_session.reset();
}

} // namespace ferrick::platform
