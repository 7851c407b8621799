/*
 * Turns a level between tab, strip and panel into a blended rectangle and blended shape sizes,
 * then draws that shape into the rectangle as one closed path.
 */
#include "FerrickHub/SideNotchShape.h"

#include <QTransform>

#include <algorithm>

namespace ferrick::hub {

QPainterPath SideNotchShape::path(const QRectF &r) const
{
    QPainterPath p;
    // The negated comparisons also catch a NaN size, which a plain `<= 0` would let through.
    if (!(r.width() > 0) || !(r.height() > 0))
        return p;
    const double sd0 = std::max(shoulderDepth, 0.0);
    const double sa0 = std::max(shoulderAlong, 0.0);
    const double h0 = std::max(hem, 0.0);
    const double d1 = std::max(h0 + sd0, 0.000001);
    const double d2 = std::max(2 * (h0 + sa0), 0.000001);
    // One factor for all three sizes keeps their proportions. Sizes of 13, 19 and 13 need 26 by
    // 64; in a rectangle of 13 by 64, k is 0.5 and they become 6.5, 9.5 and 6.5. The tiny floors
    // on d1 and d2 prevent a division by zero.
    const double k = std::min({1.0, r.width() / d1, r.height() / d2});
    const double sd = sd0 * k, sa = sa0 * k, h = h0 * k;
    const double c = 0.5523 * h;
    const double minX = r.left(), maxX = r.right(), minY = r.top(), maxY = r.bottom();
    p.moveTo(maxX, minY);
    p.quadTo(maxX, minY + sa, maxX - sd, minY + sa);
    p.lineTo(minX + h, minY + sa);
    p.cubicTo(minX + h - c, minY + sa, minX, minY + sa + h - c, minX, minY + sa + h);
    p.lineTo(minX, maxY - sa - h);
    p.cubicTo(minX, maxY - sa - h + c, minX + h - c, maxY - sa, minX + h, maxY - sa);
    p.lineTo(maxX - sd, maxY - sa);
    p.quadTo(maxX, maxY - sa, maxX, maxY);
    p.closeSubpath();
    if (side == Side::Left) {
        // Mirrored about the rectangle's vertical centre line.
        QTransform mirror(-1, 0, 0, 1, minX + maxX, 0);
        p = mirror.map(p);
    }
    return p;
}

namespace {
QRectF lerp(const QRectF &a, const QRectF &b, double f)
{
    return {a.x() + f * (b.x() - a.x()), a.y() + f * (b.y() - a.y()), a.width() + f * (b.width() - a.width()),
            a.height() + f * (b.height() - a.height())};
}
} // namespace

SideNotchGrowShape::Geometry SideNotchGrowShape::geometry() const
{
    // Both branches give 22, 32 and 22 at level 1, so the outline does not jump there; a change to
    // one has to be matched in the other.
    if (level <= 1) {
        const double f = level;
        return {lerp(tab, strip, f), {side, 13 + 9 * f, 19 + 13 * f, 13 + 9 * f}};
    }
    const double f = level - 1;
    return {lerp(strip, panel, f), {side, 22 - 7 * f, 32 - 10 * f, 22 - 2 * f}};
}

QPainterPath SideNotchGrowShape::path() const
{
    const Geometry g = geometry();
    return g.shape.path(g.rect);
}

} // namespace ferrick::hub
