/*
 * Checks pixel by pixel whether a rendered widget's corners follow a shape. renderOnKey paints the
 * widget over a known colour; cornersFollow draws the shape's own outline into a reference of the
 * same size and compares the two around each corner. The rectangle must be in the image's pixels,
 * and the background must be the colour that shows around the shape. The first mismatch ends the
 * check and becomes its message.
 */
#include "StyleShapeProbe.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ferrick::testsupport {

namespace {

// The largest difference in one channel, from 0 to 255, with alpha left out: magenta against white
// gives 255, from green alone.
int distance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QString describe(QPoint pixel, QRgb colour)
{
    // The mask drops alpha and the padding keeps six digits, so 0xFF00000A reads #00000a.
    return QStringLiteral("pixel (%1, %2) is #%3").arg(pixel.x()).arg(pixel.y()).arg(colour & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

} // namespace

QImage renderOnKey(QWidget &widget, QRgb key)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(key);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

::testing::AssertionResult cornersFollow(const QImage &image, const QRectF &rect, const design::DSStyleShape &shape,
                                         QRgb background, ShapeFill fill)
{
    const QPainterPath outline = shape.path(rect);
    if (outline.isEmpty())
        return ::testing::AssertionFailure() << "the shape has no outline in that rectangle";
    // The kit's outline rasterised the way a view draws it: a pixel it covers
    // wholly is black, one it leaves wholly is white, an edge pixel between.
    QImage reference(image.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    {
        // The block ends the painter before the reference's pixels are read.
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(outline, Qt::black);
    }
    // A place beyond the image counts as not inside, so covered pixels at the image's border
    // belong to the band.
    const auto inside = [&](int x, int y) {
        return reference.rect().contains(x, y) && qRed(reference.pixel(x, y)) == 0;
    };
    // The extra 4 pixels take in the start of the straight edges: a corner size of 7.5 gives 8 + 4
    // = 12.
    const double reach = std::ceil(shape.cornerSize(rect)) + 4;
    const QRectF inner = shape.insetRect(rect);
    const std::array<QRectF, 4> boxes = {
        QRectF(inner.left(), inner.top(), reach, reach),
        QRectF(inner.right() - reach, inner.top(), reach, reach),
        QRectF(inner.left(), inner.bottom() - reach, reach, reach),
        QRectF(inner.right() - reach, inner.bottom() - reach, reach, reach),
    };
    const char *names[] = {"top left", "top right", "bottom left", "bottom right"};
    for (std::size_t corner = 0; corner < boxes.size(); ++corner) {
        // Rounds outwards to whole pixels, then clips to the image so that pixel() is only asked
        // for valid places.
        const QRect pixels = boxes[corner].toAlignedRect().intersected(image.rect());
        // How far from the background the view paints along the straight edge
        // next to this corner; a pixel inside the outline counts as painted
        // when it is most of that way, so a partly covered one does not.
        const bool top = corner < 2;
        // The lower edge is exclusive: a bottom of 20 gives row 19, and so does 19.5.
        const QPoint edge(qRound(inner.center().x()), top ? int(inner.top()) : int(std::ceil(inner.bottom())) - 1);
        const QPoint nextRow = edge + QPoint(0, top ? 1 : -1);
        if (!image.rect().contains(edge) || !image.rect().contains(nextRow))
            return ::testing::AssertionFailure() << "the rectangle lies outside the image";
        // The stronger of the two rows counts, since the outermost may be only partly covered.
        const int edgeDistance =
            std::max(distance(image.pixel(edge), background), distance(image.pixel(nextRow), background));
        // Without this floor an unpainted edge would give a distance of 0, and every pixel would
        // then pass as painted.
        if (edgeDistance <= 24)
            return ::testing::AssertionFailure() << names[corner] << ": nothing painted along the edge at ("
                                                 << edge.x() << ", " << edge.y() << ")";
        int band = 0;
        int bandPainted = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb colour = image.pixel(x, y);
                const int away = distance(colour, background);
                const int kit = qRed(reference.pixel(x, y));
                if (kit == 255 && away > 12)
                    return ::testing::AssertionFailure()
                           << names[corner] << ": outside the outline, " << describe({x, y}, colour).toStdString()
                           << " where the background shows";
                // Pixels the outline covers only in part are judged neither way, as their colour
                // depends on antialiasing.
                if (kit != 0)
                    continue;
                // Three quarters of the edge's distance, in whole numbers: with an edge at 200, a
                // pixel needs 150.
                const bool painted = away * 4 >= edgeDistance * 3;
                if (fill == ShapeFill::Filled && !painted)
                    return ::testing::AssertionFailure()
                           << names[corner] << ": inside the outline, " << describe({x, y}, colour).toStdString()
                           << ", not (or only partly) painted";
                // The band just inside the outline, where a stroke along it lies.
                const bool atEdge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1) ||
                                    !inside(x - 1, y - 1) || !inside(x + 1, y + 1) || !inside(x - 1, y + 1) ||
                                    !inside(x + 1, y - 1);
                if (atEdge) {
                    ++band;
                    bandPainted += painted ? 1 : 0;
                }
            }
        }
        // With 21 pixels in the band, 10 painted fail (20 < 21) and 11 pass.
        if (fill == ShapeFill::Outline && bandPainted * 2 < band)
            return ::testing::AssertionFailure() << names[corner] << ": only " << bandPainted << " of the " << band
                                                 << " pixels just inside the outline are painted";
    }
    return ::testing::AssertionSuccess();
}

} // namespace ferrick::testsupport
