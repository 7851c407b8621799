/*
 * Renders each symbol once into a pixmap held in a process-wide hash and draws later requests from
 * there. Painting works out the square and the device's pixel ratio, asks for the pixmap and
 * scales it into place. The hash has no lock, so calls belong on one thread.
 */
#include "FerrickWelcomeViews/WelcomeSymbolCache.h"

#include "FerrickDesign/DSSymbolCatalogue.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace ferrick::welcome::WelcomeSymbolCache {

namespace {

/// Few symbols in few colours: a small bound keeps a theme-switching session
/// from growing the cache without end.
constexpr int maximumEntries = 128;

QHash<QString, QPixmap> &cache()
{
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}

} // namespace

QPixmap pixmap(const QString &symbolName, double side, const QColor &color, qreal devicePixelRatio)
{
    // Rounds up to whole pixels: 15 points at ratio 1.5 give 22.5, so 23. At least 1 keeps the
    // pixmap from being empty.
    const int pixels = std::max(1, int(std::ceil(side * devicePixelRatio)));
    const QString key = symbolName + QLatin1Char('|') + QString::number(color.rgba(), 16) + QLatin1Char('|')
                        + QString::number(pixels);
    auto &pixmaps = cache();
    if (const auto found = pixmaps.constFind(key); found != pixmaps.constEnd())
        return *found;
    QPixmap image(pixels, pixels);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!design::DSSymbolCatalogue::paint(painter, QRectF(0, 0, pixels, pixels), symbolName, color))
            image = QPixmap();
    }
    // Set only after drawing, because the painter above works in raw pixels; a ratio of 2 set
    // earlier would halve its coordinate range.
    if (!image.isNull())
        image.setDevicePixelRatio(devicePixelRatio);
    // A full cache is emptied before the insert, so it never holds more than 128 entries.
    if (pixmaps.size() >= maximumEntries)
        pixmaps.clear();
    pixmaps.insert(key, image);
    return image;
}

void paint(QPainter &painter, const QRectF &rect, const QString &symbolName, const QColor &color)
{
    const double side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(symbolName, side, color, ratio);
    if (image.isNull())
        return;
    // A 30 by 20 rectangle gives a side of 20, with 5 left free on the left and right.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The source is in the pixmap's own pixels and the target in the painter's units, so the
    // rounding up does not enlarge the symbol.
    painter.drawPixmap(target, image, QRectF(0, 0, image.width(), image.height()));
}

void clear()
{
    cache().clear();
}

} // namespace ferrick::welcome::WelcomeSymbolCache
