/*
 * Builds the notch outline from two radii, shrinking them to the rectangle each time a path is
 * drawn, so interpolated shapes may carry radii that do not fit.
 */
#include "FerrickHub/NotchShape.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

NotchShape::Radii NotchShape::fittedRadii(const QRectF &rect, double shoulder, double hem)
{
    shoulder = std::max(shoulder, 0.0);
    hem = std::max(hem, 0.0);
    const double sum = shoulder + hem;
    // Also catches a NaN sum, and keeps the divisions below from dividing by zero.
    if (!(sum > 0))
        return {0, 0};
    // Radii 6 and 14 in a 200 × 10 rectangle give k = 0.5, so 3 and 7.
    const double k = std::min({1.0, rect.width() / (2 * sum), rect.height() / sum});
    return {shoulder * k, hem * k};
}

QPainterPath NotchShape::path(const QRectF &r) const
{
    const auto [s, h] = fittedRadii(r, topCornerRadius, bottomCornerRadius);
    QPainterPath p;
    p.moveTo(r.left(), r.top());
    p.quadTo(r.left() + s, r.top(), r.left() + s, r.top() + s);
    p.lineTo(r.left() + s, r.bottom() - h);
    p.quadTo(r.left() + s, r.bottom(), r.left() + s + h, r.bottom());
    p.lineTo(r.right() - s - h, r.bottom());
    p.quadTo(r.right() - s, r.bottom(), r.right() - s, r.bottom() - h);
    p.lineTo(r.right() - s, r.top() + s);
    p.quadTo(r.right() - s, r.top(), r.right(), r.top());
    p.closeSubpath();
    return p;
}

NotchShape NotchShape::interpolated(const NotchShape &from, const NotchShape &to, double progress)
{
    if (!std::isfinite(progress))
        return to;
    // From compact to expanded, 0.5 gives 10.5 and 17, and 1.2 gives 16.8 and 21.2.
    return {from.topCornerRadius + (to.topCornerRadius - from.topCornerRadius) * progress,
            from.bottomCornerRadius + (to.bottomCornerRadius - from.bottomCornerRadius) * progress};
}

} // namespace ferrick::hub
