#include "Platform/x11/X11CompositeWindowCapture.h"

#include "Platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace ferrick::platform {

namespace {

/// The child of the root that holds `window`: the window manager's frame, or
/// the window itself when it is not reparented. None when it is gone.
Window topLevelOf(Display *display, Window window)
{
    const Window root = DefaultRootWindow(display);
    Window current = window;
    for (int depth = 0; depth < 32; ++depth) {
        Window rootReturn = None, parent = None;
        Window *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, current, &rootReturn, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return current;
        current = parent;
    }
    return None;
}

QImage toImage(XImage *image)
{
    const int width = image->width;
    const int height = image->height;
    if (image->bits_per_pixel == 32 && image->depth >= 24 && image->byte_order == LSBFirst
        && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF) {
        // 32-bit pixels in the layout QImage keeps: one copy. Format_RGB32
        // wants the top byte 0xFF, while a depth-24 window leaves it 0 (and an
        // ARGB window's own alpha is no part of its picture): left as it is,
        // an unscaled picture is drawn see-through on a translucent surface.
        QImage result = QImage(reinterpret_cast<const uchar *>(image->data), width, height, image->bytes_per_line,
                               QImage::Format_RGB32)
                            .copy();
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xFF000000u;
        }
        return result;
    }
    QImage result(width, height, QImage::Format_RGB32);
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        const unsigned long max = mask >> shift;
        return int(((pixel & mask) >> shift) * 255 / (max ? max : 1));
    };
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            line[x] = qRgb(channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                           channel(pixel, image->blue_mask));
        }
    }
    return result;
}

} // namespace

X11CompositeWindowCapture::X11CompositeWindowCapture(const QByteArray &displayName, double settleSeconds)
    : m_displayName(displayName)
    , m_settleSeconds(settleSeconds)
{
}

X11CompositeWindowCapture::~X11CompositeWindowCapture()
{
    if (m_display)
        XCloseDisplay(m_display); // ends this connection's redirections
}

bool X11CompositeWindowCapture::open()
{
    if (m_opened)
        return m_display != nullptr;
    m_opened = true;
    x11::installErrorHandler();
    m_display = x11::openDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    if (!m_display)
        return false;
    int event = 0, error = 0, major = 0, minor = 2;
    m_hasComposite = XCompositeQueryExtension(m_display, &event, &error)
        && XCompositeQueryVersion(m_display, &major, &minor) && (major > 0 || minor >= 2);
    return true;
}

std::optional<QImage> X11CompositeWindowCapture::capture(quint64 window, int maxPixel)
{
    m_lastFailure.reset();
    if (!open()) {
        m_lastFailure = WindowCaptureFailure{QStringLiteral("X11 connection"), 0};
        return std::nullopt;
    }
    x11::X11ErrorTrap trap(m_display);
    const Window frame = topLevelOf(m_display, Window(window));
    XWindowAttributes client{};
    if (frame == None || !XGetWindowAttributes(m_display, Window(window), &client) || client.map_state != IsViewable)
        return std::nullopt; // gone, iconified or on another desktop: there is no picture
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, frame, &attributes) || attributes.map_state != IsViewable
        || attributes.width <= 0 || attributes.height <= 0)
        return std::nullopt; // gone, iconified or on another desktop: there is no picture
    XImage *image = nullptr;
    Pixmap pixmap = None;
    if (m_hasComposite) {
        if (!m_redirected.contains(frame)) {
            XCompositeRedirectWindow(m_display, frame, CompositeRedirectAutomatic);
            XSync(m_display, False);
            m_redirected.insert(frame);
            // The window draws itself into its new pixmap on the expose that follows.
            std::this_thread::sleep_for(std::chrono::duration<double>(m_settleSeconds));
        }
        pixmap = XCompositeNameWindowPixmap(m_display, frame);
        image = XGetImage(m_display, pixmap, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                          ZPixmap);
    } else {
        image = XGetImage(m_display, frame, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                          ZPixmap);
    }
    if (pixmap != None)
        XFreePixmap(m_display, pixmap);
    if (trap.errorCode() != 0 || !image) {
        if (image)
            XDestroyImage(image);
        m_lastFailure = WindowCaptureFailure{QStringLiteral("X11"), qint64(trap.errorCode())};
        return std::nullopt;
    }
    // An image of a pixmap carries no colour masks: they are the window's visual's.
    if (!image->red_mask && attributes.visual) {
        image->red_mask = attributes.visual->red_mask;
        image->green_mask = attributes.visual->green_mask;
        image->blue_mask = attributes.visual->blue_mask;
    }
    QImage result = toImage(image);
    XDestroyImage(image);
    const QSize size = thumbnailSize(result.size(), maxPixel);
    if (size != result.size())
        result = result.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return result;
}

QSize X11CompositeWindowCapture::thumbnailSize(QSize window, int maxPixel)
{
    const qint64 longer = std::max(window.width(), window.height());
    if (longer <= 0)
        return {1, 1};
    const qint64 target = std::clamp<qint64>(maxPixel, 0, longer);
    // In whole numbers, so the longer side comes out at exactly `maxPixel`.
    return {std::max(1, int(window.width() * target / longer)), std::max(1, int(window.height() * target / longer))};
}

std::optional<QImage> X11CompositeWindowCapture::pickIcon(const unsigned long *values, std::size_t count, int side)
{
    // Each entry is width, height, then width × height pixels; a value that
    // names more pixels than it holds ends the list.
    constexpr unsigned long largest = 1024;
    std::optional<std::pair<std::size_t, QSize>> chosen;
    std::size_t at = 0;
    while (at + 2 <= count) {
        const unsigned long width = values[at] & 0xFFFFFFFFu;
        const unsigned long height = values[at + 1] & 0xFFFFFFFFu;
        if (width == 0 || height == 0 || width > largest || height > largest || count - at - 2 < width * height)
            break;
        const QSize size{int(width), int(height)};
        const auto better = [&](const QSize &current) {
            const bool fits = size.width() >= side && size.height() >= side;
            const bool currentFits = current.width() >= side && current.height() >= side;
            if (fits != currentFits)
                return fits;
            return fits ? size.width() < current.width() : size.width() > current.width();
        };
        if (!chosen || better(chosen->second))
            chosen = std::pair(at + 2, size);
        at += 2 + width * height;
    }
    if (!chosen)
        return std::nullopt;
    QImage image(chosen->second, QImage::Format_ARGB32);
    const unsigned long *pixels = values + chosen->first;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = QRgb(pixels[std::size_t(y) * std::size_t(image.width()) + std::size_t(x)] & 0xFFFFFFFFu);
    }
    if (image.width() != side || image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> X11CompositeWindowCapture::icon(quint64 window, int side)
{
    if (!open() || side <= 0)
        return std::nullopt;
    x11::X11ErrorTrap trap(m_display);
    const Atom property = XInternAtom(m_display, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    // At most 4 MiB of icons (in 32-bit units): more is not an icon.
    const int status = XGetWindowProperty(m_display, Window(window), property, 0, 1L << 20, False, XA_CARDINAL, &type,
                                          &format, &count, &remaining, &data);
    std::optional<QImage> result;
    if (trap.errorCode() == 0 && status == Success && data && type == XA_CARDINAL && format == 32)
        result = pickIcon(reinterpret_cast<const unsigned long *>(data), count, side); // Xlib hands 32-bit items as longs
    if (data)
        XFree(data);
    return result;
}

} // namespace ferrick::platform
