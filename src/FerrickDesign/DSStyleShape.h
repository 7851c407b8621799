#pragma once

#include "FerrickDesign/StyleTokens.h"

#include <QPainterPath>
#include <QRectF>

namespace ferrick::design {

/// The outline every rounded surface is drawn, clipped and hit-tested with:
/// continuous round corners or 45-degree chamfers of one size. A value; the
/// outline snaps to new geometry (nothing interpolates it).
struct DSStyleShape {
    /// Requested corner size in points; may be +infinity (half the shorter side).
    double radius = 0;
    StyleCorner corner = StyleCorner::Round;
    /// How far the outline lies inside the proposed rectangle.
    double insetAmount = 0;

    DSStyleShape() = default;
    DSStyleShape(double radius, StyleCorner corner)
        : radius(radius)
        , corner(corner)
    {
    }

    /// A copy whose outline lies `amount` further inside.
    DSStyleShape inset(double amount) const;
    /// The rectangle after the inset; empty when the inset consumes it.
    QRectF insetRect(const QRectF &rect) const;
    /// The corner size used for `rect` after inset and clamping; 0 for an empty rectangle.
    double cornerSize(const QRectF &rect) const;
    /// The closed outline for `rect`; the empty path when the inset rectangle has no area.
    QPainterPath path(const QRectF &rect) const;

    bool operator==(const DSStyleShape &) const = default;
};

} // namespace ferrick::design
