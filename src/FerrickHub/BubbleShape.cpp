/*
 * Builds the panel's rounded outline and blends two of them. Only `path` limits the radius,
 * because only there is the rectangle known; a blended shape carries its radius unlimited.
 */
#include "FerrickHub/BubbleShape.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

QPainterPath BubbleShape::path(const QRectF &rect) const
{
    QPainterPath result;
    // Written as negated tests so that a size that is not a number also gives the empty path.
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return result;
    const double wanted = std::isfinite(cornerRadius) ? std::max(cornerRadius, 0.0) : 0.0;
    const double r = std::min(wanted, std::min(rect.width(), rect.height()) / 2);
    result.addRoundedRect(rect, r, r);
    return result;
}

BubbleShape BubbleShape::interpolated(const BubbleShape &from, const BubbleShape &to, double progress)
{
    // Progress that is not finite counts as finished and gives `to`. From 10 to 20, progress 0.25
    // gives 12.5.
    const double t = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 1.0;
    return {from.cornerRadius + (to.cornerRadius - from.cornerRadius) * t};
}

} // namespace ferrick::hub
