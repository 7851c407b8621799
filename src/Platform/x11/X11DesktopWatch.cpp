#include "Platform/x11/X11DesktopWatch.h"

#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"

#include <algorithm>
#include <map>
#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace ferrick::platform::x11 {

struct X11DesktopWatch::Private {
    /// What is known of one client of the window manager.
    struct Client {
        bool dock = false;
        /// Whether StructureNotify is selected on it (docks only: their
        /// moves, mapping and parent matter, other windows' do not).
        bool followed = false;
        std::optional<Dock> shape;
    };

    Changed changed;
    Window root = 0;
    Atom clientList = None, windowType = None, dockType = None, wmState = None, hiddenState = None;
    Atom compositorSelection = None;
    std::optional<int> fixesEventBase;
    std::vector<unsigned long> order;
    std::map<unsigned long, Client> clients;
    bool composited = false;
    std::optional<Reading> last;
    std::unique_ptr<X11ListenerThread> thread;

    bool setup(Display *display)
    {
        root = DefaultRootWindow(display);
        clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
        dockType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
        wmState = XInternAtom(display, "_NET_WM_STATE", False);
        hiddenState = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
        const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
        compositorSelection = XInternAtom(display, selection.constData(), False);
        XSelectInput(display, root, PropertyChangeMask);
        int eventBase = 0, errorBase = 0;
        if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
            fixesEventBase = eventBase;
            XFixesSelectSelectionInput(display, root, compositorSelection,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                           | XFixesSelectionClientCloseNotifyMask);
        }
        // The first reading is made here, so the owner has it from the start.
        X11ErrorTrap trap(display);
        composited = XGetSelectionOwner(display, compositorSelection) != None;
        readClientList(display);
        trap.errorCode(); // a client that went away meanwhile is not an error here
        publish();
        return true;
    }

    void handle(Display *display, XEvent &event)
    {
        if (fixesEventBase && event.type == *fixesEventBase + XFixesSelectionNotify) {
            const auto &notify = reinterpret_cast<const XFixesSelectionNotifyEvent &>(event);
            if (notify.selection != compositorSelection)
                return;
            composited = notify.subtype == XFixesSetSelectionOwnerNotify && notify.owner != None;
            publish();
            return;
        }
        switch (event.type) {
        case PropertyNotify:
            if (event.xproperty.window == root) {
                if (event.xproperty.atom == clientList)
                    readClientList(display);
            } else if (event.xproperty.atom == windowType) {
                readClient(display, event.xproperty.window);
            } else if (event.xproperty.atom == wmState) {
                // Only a dock's state counts (hidden or not).
                if (const auto known = clients.find(event.xproperty.window);
                    known != clients.end() && known->second.dock)
                    readClient(display, event.xproperty.window);
            }
            break;
        case ConfigureNotify:
            // The window's own move, or the window manager telling where it
            // put the window's frame (a synthetic notification, in root
            // coordinates): the frame is read again either way.
            readClient(display, event.xconfigure.window);
            break;
        case MapNotify:
            readClient(display, event.xmap.window);
            break;
        case UnmapNotify:
            readClient(display, event.xunmap.window);
            break;
        case ReparentNotify:
            readClient(display, event.xreparent.window);
            break;
        case DestroyNotify:
            if (const auto known = clients.find(event.xdestroywindow.window); known != clients.end())
                known->second.shape.reset();
            break;
        default:
            return;
        }
        publish();
    }

    void readClientList(Display *display)
    {
        // The window manager's list of the windows it manages; docks are
        // among them (without a window manager nothing keeps room for a dock).
        order = readLongList(display, root, clientList, XA_WINDOW);
        for (auto it = clients.begin(); it != clients.end();) {
            if (std::find(order.begin(), order.end(), it->first) == order.end())
                it = clients.erase(it); // gone, or no longer managed
            else
                ++it;
        }
        for (const unsigned long window : order) {
            if (!clients.contains(window))
                readClient(display, window);
        }
    }

    /// Reads one client again (nothing for a window that is not a client).
    void readClient(Display *display, unsigned long window)
    {
        const bool known = clients.contains(window);
        if (!known && std::find(order.begin(), order.end(), window) == order.end())
            return;
        Client &client = clients[window];
        if (!known)
            // A client's type and state are followed from now on.
            XSelectInput(display, window, PropertyChangeMask);
        const std::vector<unsigned long> types = readLongList(display, window, windowType, XA_ATOM);
        client.dock = std::find(types.begin(), types.end(), dockType) != types.end();
        if (client.dock != client.followed) {
            XSelectInput(display, window, PropertyChangeMask | (client.dock ? StructureNotifyMask : 0));
            client.followed = client.dock;
        }
        client.shape.reset();
        if (!client.dock)
            return;
        XWindowAttributes attributes;
        int x = 0, y = 0;
        Window child = 0;
        if (!XGetWindowAttributes(display, window, &attributes)
            || !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
            return; // gone meanwhile
        const std::vector<unsigned long> states = readLongList(display, window, wmState, XA_ATOM);
        Dock dock;
        dock.frame = QRect(x, y, attributes.width, attributes.height);
        dock.visible = attributes.map_state == IsViewable
            && std::find(states.begin(), states.end(), hiddenState) == states.end();
        client.shape = dock;
    }

    void publish()
    {
        Reading now;
        now.composited = composited;
        for (const unsigned long window : order) {
            if (const auto known = clients.find(window); known != clients.end() && known->second.shape)
                now.docks.push_back(*known->second.shape);
        }
        if (last == now)
            return;
        last = now;
        changed(now);
    }
};

X11DesktopWatch::X11DesktopWatch(Changed changed, const QByteArray &displayName)
    : d(std::make_unique<Private>())
{
    d->changed = std::move(changed);
    Private *p = d.get();
    d->thread = std::make_unique<X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                    [p](Display *display, XEvent &e) { p->handle(display, e); },
                                                    displayName);
}

X11DesktopWatch::~X11DesktopWatch()
{
    d->thread.reset();
}

bool X11DesktopWatch::isListening() const
{
    return d->thread && d->thread->isListening();
}

} // namespace ferrick::platform::x11
