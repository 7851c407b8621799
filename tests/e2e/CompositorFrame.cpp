#include "CompositorFrame.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace ferrick::e2e {

namespace {

// Near-black colours, told apart by the grab, not by a person.
constexpr unsigned long slotStep = 0x010101;
constexpr unsigned long litStep = 0x040404;

QByteArray windowManagerName(Display *display)
{
    const Window root = DefaultRootWindow(display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    platform::x11::X11ErrorTrap trap(display);
    const auto windowProperty = [&](Window window) -> Window {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        Window result = None;
        if (XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
                == Success
            && data && count == 1 && format == 32)
            result = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        return result;
    };
    const Window wm = windowProperty(root);
    QByteArray result;
    if (wm != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, wm, name, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success
            && data && format == 8)
            result = QByteArray(reinterpret_cast<const char *>(data), int(count));
        if (data)
            XFree(data);
    }
    trap.errorCode();
    return result;
}

} // namespace

CompositorFrame::CompositorFrame(Display *display, int slot)
    : m_display(display)
    , m_dark(slotStep * unsigned(slot))
    , m_litColour(slotStep * unsigned(slot) + litStep)
{
}

CompositorFrame::~CompositorFrame()
{
    if (m_display && m_marker) {
        XDestroyWindow(m_display, m_marker);
        XSync(m_display, False);
    }
}

bool CompositorFrame::isNeeded()
{
    if (m_needed < 0)
        m_needed = m_display && windowManagerName(m_display) == QByteArrayLiteral("GNOME Shell") ? 1 : 0;
    return m_needed == 1;
}

void CompositorFrame::requestFrame()
{
    if (!isNeeded())
        return;
    const Window root = DefaultRootWindow(m_display);
    if (!m_marker) {
        m_point = QPoint(0, DisplayHeight(m_display, DefaultScreen(m_display)) - 1);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = m_dark;
        m_marker = XCreateWindow(m_display, root, m_point.x(), m_point.y(), 1, 1, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        XStoreName(m_display, m_marker, "frame marker");
        XMapRaised(m_display, m_marker);
    } else {
        // Above whatever opened since, so the frame shows it.
        XRaiseWindow(m_display, m_marker);
    }
    m_lit = !m_lit;
    const unsigned long colour = m_lit ? m_litColour : m_dark;
    // It also steps between the corner's first two pixels: the shell then
    // lays the marker out anew as well as painting it (on a loaded desktop it
    // was seen to leave windows whose size had changed without a layout, and
    // unpainted, until another layout came).
    m_point.setX(m_lit ? 1 : 0);
    XMoveWindow(m_display, m_marker, m_point.x(), m_point.y());
    XSetWindowBackground(m_display, m_marker, colour);
    XClearWindow(m_display, m_marker);
    XSync(m_display, False);
}

bool CompositorFrame::waitForFreshFrame(std::chrono::milliseconds timeout)
{
    if (!isNeeded())
        return true;
    requestFrame();
    const Window root = DefaultRootWindow(m_display);
    const unsigned long colour = m_lit ? m_litColour : m_dark;
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        platform::x11::X11ErrorTrap trap(m_display);
        XImage *image = XGetImage(m_display, root, m_point.x(), m_point.y(), 1, 1, AllPlanes, ZPixmap);
        trap.errorCode();
        const unsigned long shown = image ? (XGetPixel(image, 0, 0) & 0xffffff) : ~0UL;
        if (image)
            XDestroyImage(image);
        if (shown == colour)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5); // the next look at the screen; the wait is for the frame itself
    }
}

void CompositorFrame::hideMarker(QImage &image, const QPoint &origin) const
{
    if (!m_marker || image.isNull())
        return;
    // The marker's two places, given the colour of the pixel right of them.
    const QPoint corner = QPoint(0, m_point.y()) - origin;
    const QPoint neighbour = corner + QPoint(2, 0);
    if (!image.rect().contains(neighbour))
        return;
    for (int x = 0; x < 2; ++x)
        if (image.rect().contains(corner + QPoint(x, 0)))
            image.setPixel(corner + QPoint(x, 0), image.pixel(neighbour));
}

} // namespace ferrick::e2e
