/*
 * Rereads everything the desktop's edges depend on after each relevant X event and reports the
 * result only when it differs from the last. The setup step interns the atoms, selects root events
 * and makes the first reading; the event handler decides which events are worth another one. A
 * reading builds a fresh DesktopReservations, brings the set of watched clients up to date and
 * compares. The thread's callbacks work on Private through a raw pointer, so the thread must start
 * after `changed` is set and end before Private does.
 */
#include "Platform/x11/X11WorkAreaWatch.h"

#include "Platform/x11/X11ErrorTrap.h"
#include "Platform/x11/X11ListenerThread.h"
#include "Platform/x11/X11Properties.h"

#include <QByteArray>

#include <algorithm>
#include <set>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace ferrick::platform::x11 {

struct X11WorkAreaWatch::Private {
    Changed changed;
    Atom clientList = None, strutPartial = None, strut = None, currentDesktop = None;
    /// _GTK_WORKAREAS_D<n> of the current desktop (interned at each reading).
    Atom publishedAreas = None;
    Window root = 0;
    // Clients whose property changes are already selected; each reading with a client list trims
    // it to that list.
    std::set<unsigned long> watched;
    std::optional<DesktopReservations> last;
    // Tells "nothing reported yet" from "none was reported": `last` starts empty, so a first
    // reading of none would otherwise equal it and never reach `changed`.
    bool reported = false;
    std::unique_ptr<X11ListenerThread> thread;

    bool setup(Display *display)
    {
        root = DefaultRootWindow(display);
        clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        strutPartial = XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False);
        strut = XInternAtom(display, "_NET_WM_STRUT", False);
        currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
        // Selected before the first reading, so a change made during that reading still arrives as
        // an event. The structure mask brings the root's ConfigureNotify when its size changes.
        XSelectInput(display, root, PropertyChangeMask | StructureNotifyMask);
        read(display);
        return true;
    }

    void handle(Display *display, XEvent &event)
    {
        if (event.type == ConfigureNotify && event.xconfigure.window == root) {
            read(display);
            return;
        }
        if (event.type != PropertyNotify)
            return;
        const Atom atom = event.xproperty.atom;
        if (event.xproperty.window == root) {
            // `publishedAreas` is the atom from the last reading. A desktop switch triggers a
            // reading that replaces it, so later changes are matched against the new desktop's
            // property.
            if (atom == clientList || atom == currentDesktop || atom == publishedAreas)
                read(display);
        } else if (atom == strutPartial || atom == strut) {
            read(display);
        }
    }

    /// Whether the root window has the property at all (of any type).
    bool hasProperty(Display *display, Atom property) const
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // Asks for zero items, since only the type matters: the server answers None for a property
        // that does not exist. An existing but empty client list therefore counts as found and
        // gives reservations without struts, not none.
        const bool found = XGetWindowProperty(display, root, property, 0, 0, False, AnyPropertyType, &type, &format,
                                              &items, &after, &data)
                == Success
            && type != None;
        if (data)
            XFree(data);
        return found;
    }

    void read(Display *display)
    {
        X11ErrorTrap trap(display);
        std::optional<DesktopReservations> now;
        // Without a window manager that lists its clients nobody keeps room
        // for anything: nothing is known.
        if (hasProperty(display, clientList)) {
            DesktopReservations reservations;
            Window rootReturn = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            // The size is needed before the loop, where wholeEdges() takes it for struts that give
            // no start and end.
            if (XGetGeometry(display, root, &rootReturn, &x, &y, &width, &height, &border, &depth))
                reservations.desktop = QSize(int(width), int(height));
            const std::vector<unsigned long> clients = readLongList(display, root, clientList, XA_WINDOW);
            // Events are selected only when the insert is new, and before the struts are read, so
            // a strut set in between is either read here or announced by an event.
            for (const unsigned long window : clients) {
                // Follow each client's struts from now on (a panel may set
                // or drop its strut while it stays).
                if (watched.insert(window).second)
                    XSelectInput(display, window, PropertyChangeMask);
                const std::vector<unsigned long> partial = readLongList(display, window, strutPartial, XA_CARDINAL);
                if (partial.size() >= 12) {
                    Strut reserved;
                    // Same order as the property: four widths, then a start and end for each edge.
                    // With 32 at index 2, 0 at index 8 and 1919 at index 9, the result is top 32
                    // from x 0 to 1919.
                    int *fields[] = {&reserved.left,        &reserved.right,      &reserved.top,
                                     &reserved.bottom,      &reserved.leftStartY, &reserved.leftEndY,
                                     &reserved.rightStartY, &reserved.rightEndY,  &reserved.topStartX,
                                     &reserved.topEndX,     &reserved.bottomStartX, &reserved.bottomEndX};
                    // Capped while still unsigned: 4294967295 becomes 1048576, where a plain
                    // conversion to int could turn negative.
                    for (std::size_t i = 0; i < 12; ++i)
                        *fields[i] = int(std::min<unsigned long>(partial[i], 1u << 20));
                    reservations.struts.push_back(reserved);
                    continue;
                }
                // Reached only without a full partial strut, so a window that sets both properties
                // is counted once.
                const std::vector<unsigned long> whole = readLongList(display, window, strut, XA_CARDINAL);
                if (whole.size() >= 4) {
                    const auto clamp = [](unsigned long value) { return int(std::min<unsigned long>(value, 1u << 20)); };
                    reservations.struts.push_back(Strut::wholeEdges(clamp(whole[0]), clamp(whole[1]), clamp(whole[2]),
                                                                    clamp(whole[3]), reservations.desktop));
                }
            }
            // Windows that left the list need no watching any more.
            for (auto it = watched.begin(); it != watched.end();) {
                // Forgetting a window matters beyond memory: if its id appears in the list again,
                // the insert above is new and its events are selected again.
                if (std::find(clients.begin(), clients.end(), *it) == clients.end())
                    it = watched.erase(it);
                else
                    ++it;
            }
            // A missing current desktop counts as desktop 0; for desktop 2 the name below becomes
            // _GTK_WORKAREAS_D2.
            const unsigned long desktop = readLongProperty(display, root, currentDesktop, XA_CARDINAL).value_or(0);
            const QByteArray publishedName = "_GTK_WORKAREAS_D" + QByteArray::number(qulonglong(desktop));
            publishedAreas = XInternAtom(display, publishedName.constData(), False);
            {
                const std::vector<unsigned long> values = readLongList(display, root, publishedAreas, XA_CARDINAL);
                // Four values make one rectangle and an incomplete tail is dropped: 10 values give
                // two rectangles and leave the last two unused.
                for (std::size_t i = 0; i + 3 < values.size(); i += 4)
                    reservations.publishedAreas.push_back(
                        QRect(int(values[i]), int(values[i + 1]), int(values[i + 2]), int(values[i + 3])));
            }
            now = std::move(reservations);
        }
        trap.errorCode(); // a client that went away meanwhile is not an error here
        if (reported && now == last)
            return;
        reported = true;
        last = now;
        changed(now);
    }
};

X11WorkAreaWatch::X11WorkAreaWatch(Changed changed)
    : d(std::make_unique<Private>())
{
    d->changed = std::move(changed);
    Private *p = d.get();
    d->thread = std::make_unique<X11ListenerThread>([p](Display *display) { return p->setup(display); },
                                                    [p](Display *display, XEvent &e) { p->handle(display, e); });
}

X11WorkAreaWatch::~X11WorkAreaWatch()
{
    // Ends the thread while the state its callbacks use is still there.
    d->thread.reset();
}

} // namespace ferrick::platform::x11
