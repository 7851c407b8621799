/*
 * Draws a short text centred on a capsule whose fill and outline both derive from one ink.
 * `setState` stores the text and the ink function, and the colour is resolved at each paint, so a
 * changed design environment shows at the next repaint. The size hint and the painting use the
 * same font, which keeps the measured capsule in step with the drawn text.
 */
#include "FerrickApp/permissions/PermissionStatePill.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ferrick::app {

namespace {

design::DSStyledFont pillFont(const QWidget *widget)
{
    return design::DSKit::font(design::DSFont::text(10, design::DSWeight::semibold),
                               design::DesignScope::environment(widget));
}

QColor withAlpha(QColor color, double alpha)
{
    // Scales the colour's own alpha instead of replacing it: an ink at 0.5 gives a fill of 0.07
    // for 0.14.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

PermissionStatePill::PermissionStatePill(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PermissionStatePill::setState(const QString &text, PermissionText::Ink ink)
{
    m_text = text;
    m_ink = std::move(ink);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QColor PermissionStatePill::color() const
{
    return m_ink ? m_ink(design::DesignScope::environment(this)) : QColor(Qt::gray);
}

QSize PermissionStatePill::sizeHint() const
{
    const QSizeF text = design::DSKit::textSize(pillFont(this), m_text);
    // Adds 8 on each side and 2 above and below, then rounds up so no fraction is cut: a text 41.2
    // wide gives 58.
    return {int(std::ceil(text.width() + 16)), int(std::ceil(text.height() + 4))};
}

void PermissionStatePill::paintEvent(QPaintEvent *)
{
    const QColor ink = color();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ink, 0.14));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(QPen(withAlpha(ink, 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    design::DSKit::drawText(painter, QRectF(rect()), pillFont(this), m_text, ink, Qt::AlignCenter);
}

} // namespace ferrick::app
