/*
 * Answers questions about an X11 desktop over one Xlib connection: which windows exist, what has
 * the focus, where the monitors and tray icons are, and which pixels show. Window snapshots are
 * built in two steps: a search from a child of the root down to the client, then a read of that
 * client's attributes and properties into a plain struct that is not updated afterwards. The waits
 * share one loop that asks its condition again after X events or a short pause, so a condition
 * queries the server anew and keeps nothing from the events. Requests on windows that may vanish
 * run under an error trap, and inspect() relies on its callers to have set one. Screen grabs are
 * clipped to the screen and converted to one fixed pixel format, so two of them can be compared
 * pixel by pixel.
 */
#include "DesktopWindows.h"

#include "CompositorFrame.h"
#include "BuildTree.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSet>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>

#include <algorithm>
#include <cstring>

namespace ferrick::e2e {

namespace {

/// The longest a wait goes without re-checking: other clients' property
/// changes and selection owners send us no event.
constexpr int recheckMs = 50;
/// How deep a client may sit inside a window manager's frame.
constexpr int frameDepth = 4;

using platform::x11::X11ErrorTrap;

// A property's value copied out of Xlib's buffer. The format decides which list is filled; for
// format 16 both stay empty although count is set.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    QByteArray bytes;         ///< format 8
    QList<unsigned long> items; ///< format 32 (Xlib hands them over as longs)
};

// None when the request fails or the window lacks the property. When the property exists with a
// type other than the one asked for, the server reports its real type but no data, so a value
// comes back with empty lists: callers must check for items before using first().
std::optional<Property> readProperty(Display *display, Window window, const char *name, Atom type = AnyPropertyType)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // The length is counted in 32-bit units: 1 << 16 of them are 262144 bytes, and a longer value
    // is cut there without notice, since `after` is not looked at.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False, type, &actualType,
                           &format, &count, &after, &data)
            != Success
        || actualType == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    Property property;
    property.type = actualType;
    property.format = format;
    property.count = count;
    if (format == 8) {
        property.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(count));
    } else if (format == 32) {
        // Xlib stores each 32-bit item in an unsigned long, 8 bytes wide on 64-bit systems, so the
        // buffer must be walked as longs and not as 32-bit integers.
        const auto *longs = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            property.items.append(longs[i]);
    }
    XFree(data);
    return property;
}

// Atoms that the server cannot name are left out, so the result can be shorter than the input and
// positions need not match.
QStringList atomNames(Display *display, const QList<unsigned long> &atoms)
{
    QStringList names;
    for (const unsigned long atom : atoms) {
        if (char *name = XGetAtomName(display, Atom(atom))) {
            names.append(QString::fromLatin1(name));
            XFree(name);
        }
    }
    return names;
}

// True for a property of any type, even one with an empty value.
bool hasProperty(Display *display, Window window, const char *name)
{
    return readProperty(display, window, name).has_value();
}

// Keeps the order XQueryTree gives, bottom window first; the stacking order of topLevelWindows()
// rests on this. A window that is already gone yields an empty list, the same as one without
// children.
QList<Window> childrenOf(Display *display, Window window)
{
    Window root = None, parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    QList<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return result;
    for (unsigned int i = 0; i < count; ++i)
        result.append(children[i]);
    if (children)
        XFree(children);
    return result;
}

/// The client inside a frame: the first window with WM_STATE, breadth first.
Window clientOf(Display *display, Window topLevel)
{
    QList<Window> level{topLevel};
    // Depth 0 is the top-level itself, so with frameDepth 4 five levels are searched. A window
    // that carries WM_STATE without a frame is found on the first pass.
    for (int depth = 0; depth <= frameDepth && !level.isEmpty(); ++depth) {
        QList<Window> next;
        for (const Window window : level) {
            if (hasProperty(display, window, "WM_STATE"))
                return window;
            next.append(childrenOf(display, window));
        }
        level = next;
    }
    // Without WM_STATE anywhere, as with an override-redirect popup, the top-level stands for its
    // own client.
    return topLevel;
}

// Copies the pixels, so the result stays valid after the caller destroys the XImage.
QImage imageFrom(XImage *image)
{
    QImage result(image->width, image->height, QImage::Format_RGB32);
    // With this layout the server's bytes already lie in memory as QRgb does on a little-endian
    // machine, so whole rows can be copied. Other layouts go through XGetPixel, one pixel at a
    // time.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000
        && image->green_mask == 0x00ff00 && image->blue_mask == 0x0000ff;
    for (int y = 0; y < image->height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        if (direct) {
            // Row by row, because bytes_per_line may include padding beyond width * 4.
            std::memcpy(line, image->data + qsizetype(y) * image->bytes_per_line, size_t(image->width) * 4);
            // Format_RGB32 wants 0xff in the top byte, while the fourth byte of an X pixel is
            // padding that may hold anything.
            for (int x = 0; x < image->width; ++x)
                line[x] |= 0xff000000u;
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const auto channel = [pixel](unsigned long mask) {
                // An empty mask has no lowest set bit, so the search for the shift below would
                // never end.
                if (mask == 0)
                    return 0;
                int shift = 0;
                while (((mask >> shift) & 1) == 0)
                    ++shift;
                const unsigned long maximum = mask >> shift;
                // Stretches the channel to 0..255. For a 16-bit pixel with green mask 0x07e0 the
                // shift is 5 and the maximum 63, so a field value of 32 becomes 32 * 255 / 63 =
                // 129, and 63 becomes 255.
                return int(((pixel & mask) >> shift) * 255 / maximum);
            };
            line[x] = qRgb(channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask));
        }
    }
    return result;
}

} // namespace

bool WindowInfo::isFrameless() const
{
    if (isOverrideRedirect)
        return true;
    // The hint alone decides here, whatever frame extents are published.
    if (motifDecorations && *motifDecorations == 0)
        return true;
    // Extents stay null when the property is missing too, so a managed window without
    // _NET_FRAME_EXTENTS counts as frameless. An unmanaged one does not: its frame may simply not
    // have been added yet.
    return isManaged && frameExtents.isNull();
}

bool WindowInfo::hasWindowType(const char *atomName) const
{
    return windowTypes.contains(QLatin1String(atomName));
}

QString WindowInfo::describe() const
{
    // All five values go into one arg() call, which fills the places in a single pass: a title
    // that itself contains "%1" is left as it is. The later parts are formatted on their own and
    // then appended, for the same reason.
    QString text = QStringLiteral("0x%1 pid %2 class \"%3\"/\"%4\" title \"%5\"")
                       .arg(QString::number(id, 16), QString::number(pid), instanceName, className, title);
    text += QStringLiteral(" at %1,%2 %3x%4")
                .arg(geometry.x())
                .arg(geometry.y())
                .arg(geometry.width())
                .arg(geometry.height());
    text += isViewable ? QStringLiteral(" viewable") : QStringLiteral(" unmapped");
    if (isOverrideRedirect)
        text += QStringLiteral(" override-redirect");
    if (isManaged)
        text += QStringLiteral(" managed");
    if (isFrameless())
        text += QStringLiteral(" frameless");
    if (!windowTypes.isEmpty())
        text += QStringLiteral(" types [%1]").arg(windowTypes.join(QLatin1Char(' ')));
    if (!states.isEmpty())
        text += QStringLiteral(" states [%1]").arg(states.join(QLatin1Char(' ')));
    return text;
}

DesktopWindows::DesktopWindows(const QByteArray &displayName)
{
    platform::x11::installErrorHandler();
    m_display = XOpenDisplay(displayName.constData());
    // On the root, these masks report children being created, mapped, moved or destroyed, and
    // changes to the root's own properties such as _NET_ACTIVE_WINDOW. They wake the poll in
    // waitUntil().
    if (m_display)
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask | PropertyChangeMask);
    m_frame = std::make_unique<CompositorFrame>(m_display, 0);
}

DesktopWindows::~DesktopWindows()
{
    // The frame helper was given this connection, so it has to go before the connection closes; as
    // a member it would otherwise be destroyed only after this body.
    m_frame.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

// Only a failure to read the attributes of either window gives none; a missing property just
// leaves its field at the default. Callers hold an X11ErrorTrap, since either window may disappear
// between two requests, and must have a connection.
std::optional<WindowInfo> DesktopWindows::inspect(unsigned long window, unsigned long topLevel)
{
    Display *display = m_display;
    XWindowAttributes attributes;
    XWindowAttributes topAttributes;
    if (!XGetWindowAttributes(display, window, &attributes) || !XGetWindowAttributes(display, topLevel, &topAttributes))
        return std::nullopt;
    WindowInfo info;
    info.id = window;
    info.topLevel = topLevel;
    info.isViewable = attributes.map_state == IsViewable;
    // Taken from the top-level, not the client: that is the window the window manager manages or
    // ignores. For a tray icon it is therefore the host's flag.
    info.isOverrideRedirect = topAttributes.override_redirect;
    info.isManaged = hasProperty(display, window, "WM_STATE");
    int x = 0, y = 0;
    Window child = None;
    // The position in the attributes is relative to the parent, which for a framed client is the
    // frame. Translating the client's own corner 0,0 gives root coordinates instead.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    info.geometry = QRect(x, y, attributes.width, attributes.height);
    if (const auto pid = readProperty(display, window, "_NET_WM_PID", XA_CARDINAL); pid && !pid->items.isEmpty())
        info.pid = pid_t(pid->items.first());
    if (const auto wmClass = readProperty(display, window, "WM_CLASS", XA_STRING)) {
        // WM_CLASS holds two strings, each ended by a NUL: "app\0App\0" splits into "app", "App"
        // and an empty rest. value() gives an empty string where a malformed property has fewer
        // parts.
        const QList<QByteArray> parts = wmClass->bytes.split('\0');
        info.instanceName = QString::fromLocal8Bit(parts.value(0));
        info.className = QString::fromLocal8Bit(parts.value(1));
    }
    // _NET_WM_NAME is UTF-8 and wins; when it is missing or empty, the older WM_NAME is read in
    // the local encoding.
    if (const auto name = readProperty(display, window, "_NET_WM_NAME"); name && !name->bytes.isEmpty())
        info.title = QString::fromUtf8(name->bytes);
    else if (const auto legacy = readProperty(display, window, "WM_NAME"))
        info.title = QString::fromLocal8Bit(legacy->bytes);
    if (const auto types = readProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM))
        info.windowTypes = atomNames(display, types->items);
    if (const auto states = readProperty(display, window, "_NET_WM_STATE", XA_ATOM))
        info.states = atomNames(display, states->items);
    if (const auto actions = readProperty(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM))
        info.allowedActions = atomNames(display, actions->items);
    if (const auto extents = readProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        extents && extents->items.size() == 4) {
        // The property lists left, right, top, bottom, but QMargins takes left, top, right,
        // bottom, hence the swapped indices: 2, 3, 30, 4 becomes QMargins(2, 30, 3, 4).
        info.frameExtents = QMargins(int(extents->items[0]), int(extents->items[2]), int(extents->items[1]),
                                     int(extents->items[3]));
    }
    // flags, functions, decorations, input mode, status; bit 1 of flags: decorations set.
    if (const auto motif = readProperty(display, window, "_MOTIF_WM_HINTS");
        motif && motif->items.size() >= 3 && (motif->items[0] & 2) != 0) {
        // Set only when the flag bit says the field counts. Otherwise it stays empty, which
        // isFrameless() keeps apart from an explicit 0.
        info.motifDecorations = motif->items[2];
    }
    return info;
}

QList<WindowInfo> DesktopWindows::topLevelWindows()
{
    QList<WindowInfo> windows;
    if (!m_display)
        return windows;
    // Windows come and go while we look: a failed request only drops that window.
    X11ErrorTrap trap(m_display);
    for (const Window topLevel : childrenOf(m_display, DefaultRootWindow(m_display))) {
        if (auto info = inspect(clientOf(m_display, topLevel), topLevel))
            windows.append(*info);
    }
    trap.errorCode();
    return windows;
}

// Windows that name no process have pid 0, so asking for 0 returns those.
QList<WindowInfo> DesktopWindows::windowsOf(pid_t pid)
{
    QList<WindowInfo> result;
    for (const WindowInfo &window : topLevelWindows()) {
        if (window.pid == pid)
            result.append(window);
    }
    return result;
}

// The events are thrown away unread: they only serve to wake waitUntil(). Code that selects events
// of its own on display() loses them during a wait.
void DesktopWindows::drainEvents()
{
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
}

// The condition is tested before the deadline, so it runs at least once, even with a timeout of
// zero, and once more after the last pause. A change that arrives during that pause still counts.
bool DesktopWindows::waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired() || !m_display)
            return false;
        // Sleeps until the connection has data, but at most recheckMs: on a quiet desktop a 120 ms
        // timeout pauses for about 50, 50 and 20 ms. The cap also covers events that Xlib read
        // into its queue while the condition made its requests, since those no longer make the
        // socket readable. The result of poll() does not matter, as the condition is asked again
        // either way.
        pollfd descriptor{ConnectionNumber(m_display), POLLIN, 0};
        ::poll(&descriptor, 1, int(std::min<qint64>(deadline.remainingTime(), recheckMs)));
        drainEvents();
    }
}

std::optional<WindowInfo> DesktopWindows::waitForWindow(const std::function<bool(const WindowInfo &)> &matches,
                                                        std::chrono::milliseconds timeout)
{
    // Filled only on the path that returns true, so it is still empty after a timeout and the
    // result of waitUntil() need not be checked. If several windows match, the lowest in the
    // stacking order is taken.
    std::optional<WindowInfo> found;
    waitUntil(
        [&] {
            for (const WindowInfo &window : topLevelWindows()) {
                if (matches(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<WindowInfo> DesktopWindows::waitForWindowOf(pid_t pid,
                                                          const std::function<bool(const WindowInfo &)> &matches,
                                                          std::chrono::milliseconds timeout)
{
    // Top-levels known to belong to other processes. It lives for this one call, so a later wait
    // starts afresh.
    QSet<Window> others;
    std::optional<WindowInfo> found;
    waitUntil(
        [&] {
            X11ErrorTrap trap(m_display);
            for (const Window topLevel : childrenOf(m_display, DefaultRootWindow(m_display))) {
                if (others.contains(topLevel))
                    continue;
                const Window client = clientOf(m_display, topLevel);
                // A window's process never changes; one without the property
                // (a frame still waiting for its client) is looked at again.
                const auto owner = readProperty(m_display, client, "_NET_WM_PID", XA_CARDINAL);
                if (!owner || owner->items.isEmpty())
                    continue;
                if (pid_t(owner->items.first()) != pid) {
                    // Keyed by the top-level rather than the client, so that the next look can
                    // skip it before searching the frame for its client.
                    others.insert(topLevel);
                    continue;
                }
                // A window of the right process that does not match yet is not remembered: its
                // title, state or size may still change, so it is inspected again on the next
                // look.
                if (const auto info = inspect(client, topLevel); info && matches(*info)) {
                    found = info;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

bool DesktopWindows::waitForNoWindow(const std::function<bool(const WindowInfo &)> &matches,
                                     std::chrono::milliseconds timeout)
{
    return waitUntil(
        [&] {
            const QList<WindowInfo> windows = topLevelWindows();
            // An empty list satisfies this at once.
            return std::none_of(windows.cbegin(), windows.cend(), matches);
        },
        timeout);
}

std::optional<QRect> DesktopWindows::iconGeometry(unsigned long window)
{
    const auto geometry = readProperty(m_display, window, "_NET_WM_ICON_GEOMETRY", XA_CARDINAL);
    // Anything but exactly x, y, width and height is treated as not published.
    if (!geometry || geometry->items.size() != 4)
        return std::nullopt;
    const QList<unsigned long> &v = geometry->items;
    // The position may be negative (a dock on a screen left of the primary).
    const QRect icon{int(long(v[0])), int(long(v[1])), int(v[2]), int(v[3])};
    // A rectangle without width or height is no place to point at, so it counts as none.
    return icon.isEmpty() ? std::nullopt : std::optional(icon);
}

bool DesktopWindows::hasInputFocus(const WindowInfo &window)
{
    if (!m_display)
        return false;
    X11ErrorTrap trap(m_display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    const Window root = DefaultRootWindow(m_display);
    bool inside = false;
    // Walks from the focused window up through its parents, so focus on a child widget's window
    // counts for the client around it, while focus on the frame outside the client does not. None
    // and PointerRoot are special values and not windows, so they must not reach XQueryTree.
    for (Window current = focus; current != None && current != PointerRoot && current != root;) {
        if (current == window.id) {
            inside = true;
            break;
        }
        Window rootReturn = None, parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        // The focused window may vanish during the walk; the answer is then false.
        if (XQueryTree(m_display, current, &rootReturn, &parent, &children, &count) == 0)
            break;
        if (children)
            XFree(children);
        current = parent;
    }
    trap.errorCode();
    return inside;
}

QList<unsigned long> DesktopWindows::clientStacking()
{
    if (!m_display)
        return {};
    const auto list = readProperty(m_display, DefaultRootWindow(m_display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return list ? list->items : QList<unsigned long>();
}

bool DesktopWindows::isStackedAbove(unsigned long upper, unsigned long lower)
{
    const QList<unsigned long> stacking = clientStacking();
    const qsizetype up = stacking.indexOf(upper), low = stacking.indexOf(lower);
    // indexOf() gives -1 for a window that is not in the list. Without the checks, any listed
    // window would seem to be above a missing one. In a list A, B, C, C (2) is above A (0), and no
    // window is above itself.
    return up >= 0 && low >= 0 && up > low;
}

unsigned long DesktopWindows::activeWindow()
{
    if (!m_display)
        return 0;
    const auto active = readProperty(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // A missing property, an empty one and a stored 0 all come out as 0.
    return active && !active->items.isEmpty() ? active->items.first() : 0;
}

unsigned long DesktopWindows::transientFor(unsigned long window)
{
    if (!m_display)
        return 0;
    // The caller's window may already be gone, unlike the root window that activeWindow() and
    // clientStacking() read from, hence the trap here.
    X11ErrorTrap trap(m_display);
    const auto parent = readProperty(m_display, window, "WM_TRANSIENT_FOR", XA_WINDOW);
    trap.errorCode();
    return parent && !parent->items.isEmpty() ? parent->items.first() : 0;
}

bool DesktopWindows::waitForInputFocus(const WindowInfo &window, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return hasInputFocus(window); }, timeout);
}

bool DesktopWindows::waitUntilStill(const QRect &area, std::chrono::milliseconds timeout)
{
    // From a fresh frame on; then the screen as shown, grab after grab (a
    // frame waited for at each would let a clock or a meter that changes
    // every second keep the area from ever reading still).
    QImage before = grab(area);
    // Counts grabs in a row that equal the one before them.
    int same = 0;
    return waitUntil(
        [&] {
            const QImage now = grabShown(area);
            // One differing pixel starts the count again. Three equal comparisons mean four
            // identical images, the first grab included. On a quiet connection the looks come
            // about 50 ms apart, and X events bring them closer together.
            same = differingPixels(now, before) == 0 ? same + 1 : 0;
            before = now;
            return same >= 3;
        },
        timeout);
}

QList<QRect> DesktopWindows::monitors()
{
    QList<QRect> result;
    if (!m_display)
        return result;
    X11ErrorTrap trap(m_display);
    int count = 0;
    // True asks for active monitors only.
    XRRMonitorInfo *monitors = XRRGetMonitors(m_display, DefaultRootWindow(m_display), True, &count);
    for (int i = 0; i < count; ++i) {
        const QRect area(monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height);
        // The primary goes to the front; the others keep the server's order among themselves.
        if (monitors[i].primary)
            result.prepend(area);
        else
            result.append(area);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    trap.errorCode();
    return result;
}

QRect DesktopWindows::screenGeometry() const
{
    if (!m_display)
        return {};
    // No request is sent: these macros read the size that Xlib keeps with the connection.
    const int screen = DefaultScreen(m_display);
    return QRect(0, 0, DisplayWidth(m_display, screen), DisplayHeight(m_display, screen));
}

QImage DesktopWindows::grab(const QRect &area)
{
    if (!m_display)
        return {};
    // A compositor that draws in frames of its own may still show an older
    // state than the one the case just read back. A shell that leaves even
    // the marker unpainted for long (seen on a loaded desktop) gets a grab of
    // what it shows after two seconds, as before.
    m_frame->waitForFreshFrame(std::chrono::seconds(2));
    return grabShown(area);
}

QImage DesktopWindows::grabShown(const QRect &area)
{
    // XGetImage fails as a whole when part of the area lies off the screen, so the area is cut
    // first. The image can thus be smaller than asked: on a 1920x1080 screen, 100x50 at 1900,0
    // gives 20x50.
    const QRect clipped = area.intersected(screenGeometry());
    if (!m_display || clipped.isEmpty())
        return {};
    X11ErrorTrap trap(m_display);
    XImage *image = XGetImage(m_display, DefaultRootWindow(m_display), clipped.x(), clipped.y(),
                              unsigned(clipped.width()), unsigned(clipped.height()), AllPlanes, ZPixmap);
    trap.errorCode();
    if (!image)
        return {};
    QImage result = imageFrom(image);
    XDestroyImage(image);
    // Gets the clipped corner, because that is where the image's pixel 0,0 lies on the root; the
    // corner of `area` may be off the screen.
    m_frame->hideMarker(result, clipped.topLeft());
    return result;
}

QString DesktopWindows::saveScreenshot(const QImage &image, const QString &name)
{
    const QString folder = (ferrick::buildtree::binaryDir() + QStringLiteral("/e2e-screenshots"));
    // The result is not checked: if the folder cannot be made, saving fails and the empty path
    // reports it.
    QDir().mkpath(folder);
    const QString path = QStringLiteral("%1/%2.png").arg(folder, name);
    return !image.isNull() && image.save(path, "PNG") ? path : QString();
}

std::optional<unsigned long> DesktopWindows::trayOwner()
{
    if (!m_display)
        return std::nullopt;
    // The selection's name ends in the screen number, fixed here to screen 0.
    const Window owner = XGetSelectionOwner(m_display, XInternAtom(m_display, "_NET_SYSTEM_TRAY_S0", False));
    return owner == None ? std::nullopt : std::optional<unsigned long>(owner);
}

std::optional<unsigned long> DesktopWindows::selectionOwner(const char *selection)
{
    if (!m_display)
        return std::nullopt;
    // Interning creates the atom if needed, so a name that no client has used simply has no owner.
    const Window owner = XGetSelectionOwner(m_display, XInternAtom(m_display, selection, False));
    return owner == None ? std::nullopt : std::optional<unsigned long>(owner);
}

QList<WindowInfo> DesktopWindows::trayIcons()
{
    QList<WindowInfo> icons;
    if (!m_display)
        return icons;
    for (const WindowInfo &host : topLevelWindows()) {
        // Either part of WM_CLASS may name the host, in any letter case.
        if (host.className.compare(QLatin1String("trayer"), Qt::CaseInsensitive) != 0
            && host.instanceName.compare(QLatin1String("trayer"), Qt::CaseInsensitive) != 0)
            continue;
        X11ErrorTrap trap(m_display);
        // The host's own windows (sockets) carry no WM_CLASS; an embedded
        // client keeps the one its program set.
        QList<Window> pending = childrenOf(m_display, host.id);
        // Searches the host's descendants level by level, starting below the host window, whose
        // own WM_CLASS would otherwise end the search at once.
        while (!pending.isEmpty()) {
            const Window window = pending.takeFirst();
            if (hasProperty(m_display, window, "WM_CLASS") || hasProperty(m_display, window, "_XEMBED_INFO")) {
                if (auto icon = inspect(window, host.topLevel))
                    icons.append(*icon);
                // The search stops at an icon: windows inside it belong to the program and would
                // be counted as further icons.
                continue;
            }
            pending.append(childrenOf(m_display, window));
        }
        trap.errorCode();
    }
    return icons;
}

std::optional<WindowInfo> DesktopWindows::waitForTrayIcon(const std::function<bool(const WindowInfo &)> &matches,
                                                          std::chrono::milliseconds timeout)
{
    std::optional<WindowInfo> found;
    waitUntil(
        [&] {
            for (const WindowInfo &icon : trayIcons()) {
                if (matches(icon)) {
                    found = icon;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<WindowInfo> DesktopWindows::waitForPopupMenu(pid_t pid, std::chrono::milliseconds timeout,
                                                           unsigned long except)
{
    // Qt marks a tray icon's context menu as a normal window; what sets it apart
    // is that it bypasses the window manager. Tooltips do too.
    return waitForWindow(
        [pid, except](const WindowInfo &window) {
            // 0 is never a window's id, so it can stand for "no exception".
            if (window.pid != pid || !window.isViewable || (except != 0 && window.id == except))
                return false;
            // A menu type is enough by itself; neither size nor override-redirect is asked for
            // then.
            if (window.hasWindowType("_NET_WM_WINDOW_TYPE_POPUP_MENU")
                || window.hasWindowType("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"))
                return true;
            // Windows without a menu type must be larger than 1 pixel both ways, so a 1x1 helper
            // window does not pass as a menu.
            return window.isOverrideRedirect && !window.hasWindowType("_NET_WM_WINDOW_TYPE_TOOLTIP")
                && window.geometry.width() > 1 && window.geometry.height() > 1;
        },
        timeout);
}

QString DesktopWindows::describeAll()
{
    QStringList lines;
    for (const WindowInfo &window : topLevelWindows()) {
        if (window.isViewable || window.pid != 0)
            lines.append(window.describe());
    }
    // Icons sit inside the host's window, so the loop above does not reach them. trayIcons() looks
    // at the desktop again, so the two parts may show slightly different moments.
    for (const WindowInfo &icon : trayIcons())
        lines.append(QStringLiteral("tray icon: ") + icon.describe());
    return lines.join(QLatin1Char('\n'));
}

int differingPixels(const QImage &a, const QImage &b)
{
    // Images of unlike size have no matching pixels; the total is that of `a`, so 100x50 against
    // 100x40 gives 5000.
    if (a.size() != b.size())
        return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // An exact comparison without tolerance: a change of one step in one channel counts in
            // full.
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
        }
    }
    return count;
}

} // namespace ferrick::e2e
