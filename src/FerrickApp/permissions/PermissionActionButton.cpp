#include "FerrickApp/permissions/PermissionActionButton.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSRoundedRectangle.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <cmath>

namespace ferrick::app {

namespace {

design::DSStyledFont titleFont(const QWidget *widget)
{
    return design::DSKit::font(design::DSFont::text(11, design::DSWeight::semibold),
                               design::DesignScope::environment(widget));
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

PermissionActionButton::PermissionActionButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PermissionActionButton::setAction(const QString &title, PermissionText::Ink tint, const QString &accessibleName,
                                       const QString &hint)
{
    setText(title);
    m_tint = std::move(tint);
    setAccessibleName(accessibleName);
    setAccessibleDescription(hint);
    setToolTip(hint);
    updateGeometry();
    update();
}

QColor PermissionActionButton::tint() const
{
    return m_tint ? m_tint(design::DesignScope::environment(this)) : QColor(Qt::gray);
}

QSize PermissionActionButton::sizeHint() const
{
    const QSizeF title = design::DSKit::textSize(titleFont(this), text());
    return {int(std::ceil(title.width() + 16)), int(std::ceil(title.height() + 8))};
}

void PermissionActionButton::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const QColor ink = tint();
    const double radius = design::DSRoundedRectangle::radius(design::DSRadiusRole::Sm, env.styleTokens());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ink, 0.14));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(QPen(withAlpha(ink, 0.4), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, radius, radius);
    design::DSKit::drawText(painter, QRectF(rect()).adjusted(8, 0, -8, 0), titleFont(this), text(), ink,
                            Qt::AlignCenter);
}

} // namespace ferrick::app
