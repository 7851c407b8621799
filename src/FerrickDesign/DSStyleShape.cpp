#include "FerrickDesign/DSStyleShape.h"

#include <algorithm>
#include <cmath>

namespace ferrick::design {

namespace {

// A continuous corner starts further from the corner than a circular arc of
// the same size and reaches the same midpoint, so the curvature grows
// gradually. At most this much of the corner size is used along each edge.
constexpr double continuousExtent = 1.28;
// Where a circular quarter arc crosses the corner's diagonal, as a fraction of its radius.
constexpr double arcMidpoint = 1.0 - 0.70710678118654752;

void addContinuousRect(QPainterPath &path, const QRectF &g, double c)
{
    const double half = std::min(g.width(), g.height()) / 2;
    const double e = std::min(c * continuousExtent, half);
    // Control distance from the corner that puts the curve's midpoint where a
    // circular arc of size c would be; equals the circle's 0.4477 c when e == c.
    const double a = std::max(0.0, (8 * arcMidpoint * c - e) / 3);
    const double l = g.left(), r = g.right(), t = g.top(), b = g.bottom();
    path.moveTo(l + e, t);
    path.lineTo(r - e, t);
    path.cubicTo(r - a, t, r, t + a, r, t + e);
    path.lineTo(r, b - e);
    path.cubicTo(r, b - a, r - a, b, r - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + a, b, l, b - a, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + a, l + a, t, l + e, t);
    path.closeSubpath();
}

} // namespace

DSStyleShape DSStyleShape::inset(double amount) const
{
    DSStyleShape copy = *this;
    copy.insetAmount += amount;
    return copy;
}

QRectF DSStyleShape::insetRect(const QRectF &rect) const
{
    const QRectF g = rect.normalized().adjusted(insetAmount, insetAmount, -insetAmount, -insetAmount);
    if (!(g.width() > 0) || !(g.height() > 0))
        return {};
    return g;
}

double DSStyleShape::cornerSize(const QRectF &rect) const
{
    const QRectF g = insetRect(rect);
    if (g.isEmpty())
        return 0;
    const double half = std::min(g.width(), g.height()) / 2;
    if (std::isinf(radius))
        return half;
    double c = corner == StyleCorner::Round ? radius - insetAmount : radius - 0.4 * insetAmount;
    if (!(c > 0))
        c = 0;
    return std::min(c, half);
}

QPainterPath DSStyleShape::path(const QRectF &rect) const
{
    QPainterPath path;
    const QRectF g = insetRect(rect);
    if (g.isEmpty())
        return path;
    const double c = cornerSize(rect);
    if (c <= 0) {
        path.addRect(g);
        return path;
    }
    if (corner == StyleCorner::Round) {
        addContinuousRect(path, g, c);
        return path;
    }
    const double l = g.left(), r = g.right(), t = g.top(), b = g.bottom();
    path.moveTo(l + c, t);
    path.lineTo(r - c, t);
    path.lineTo(r, t + c);
    path.lineTo(r, b - c);
    path.lineTo(r - c, b);
    path.lineTo(l + c, b);
    path.lineTo(l, b - c);
    path.lineTo(l, t + c);
    path.closeSubpath();
    return path;
}

} // namespace ferrick::design
