#pragma once

#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignEnvironment.h"

namespace ferrick::design {

/// A surface plate as a painter helper: the style-shaped `plate` fill at an
/// opacity behind the content and, when bordered, a frame line in front of it.
class DSPlate
{
public:
    /// A plate shaped by a radius role.
    static DSPlate role(DSRadiusRole role, double opacity, bool bordered);
    /// A plate shaped by a design radius mapped into the style (0 gives square corners).
    static DSPlate scaled(double cornerRadius, double opacity, bool bordered);

    /// The plate's rounded rectangle, without paint.
    DSRoundedRectangle shape() const;
    /// The fill, drawn before the content.
    void paintBackground(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment) const;
    /// The frame line (an inside border of the frame width in the frame ink), drawn
    /// after the content; nothing when not bordered.
    void paintOverlay(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment) const;

    double opacity() const { return m_opacity; }
    bool isBordered() const { return m_bordered; }

private:
    DSPlate(DSRoundedRectangle shape, double opacity, bool bordered);

    DSRoundedRectangle m_shape;
    double m_opacity;
    bool m_bordered;
};

} // namespace ferrick::design
