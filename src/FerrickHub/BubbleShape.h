#pragma once

#include <QPainterPath>
#include <QRectF>

namespace ferrick::hub {

/// The rounded outline of the bubble's panel. Its one animatable value is the
/// corner radius: a change of radius is drawn through the radii in between
/// (`interpolated`).
struct BubbleShape {
    double cornerRadius = 0;

    /// A rounded rectangle whose corner radius is cornerRadius, kept within 0
    /// and half the shorter side; empty when the rectangle has no area.
    QPainterPath path(const QRectF &rect) const;
    /// The radius `progress` (0 … 1) of the way from `from` to `to`.
    static BubbleShape interpolated(const BubbleShape &from, const BubbleShape &to, double progress);

    friend bool operator==(const BubbleShape &, const BubbleShape &) = default;
};

} // namespace ferrick::hub
