#pragma once

#include <QPainterPath>
#include <QRectF>

namespace ferrick::hub {

/// The outline of a notch turned on its side against a screen edge: along the
/// edge it spans the whole rectangle through two concave shoulders
/// (`shoulderDepth` deep, `shoulderAlong` long); its inner side has corners of
/// radius `hem`. Parameters too large for the rectangle are scaled down
/// together; an empty rectangle gives an empty path.
struct SideNotchShape {
    enum class Side { Left, Right };

    Side side = Side::Right;
    double shoulderDepth = 13;
    double shoulderAlong = 19;
    double hem = 13;

    /// `rect` in view coordinates (y down).
    QPainterPath path(const QRectF &rect) const;
};

/// The shape between the tab (level 0), the strip (1) and the panel (2), any
/// level in between interpolated.
struct SideNotchGrowShape {
    double level = 0;
    SideNotchShape::Side side = SideNotchShape::Side::Right;
    QRectF tab, strip, panel;

    struct Geometry {
        QRectF rect;
        SideNotchShape shape;
    };
    Geometry geometry() const;
    QPainterPath path() const;
};

} // namespace ferrick::hub
