/*
 * Draws a small tinted button whose colour is a function of the design environment, not a fixed
 * value. setAction() stores the title and tint; sizeHint() and paintFace() then measure and draw
 * the title with the same font, so the reserved size fits the text.
 */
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
    // Scales the colour's own alpha instead of replacing it: a tint at 0.5 with a factor of 0.14
    // comes out at 0.07.
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

} // namespace

PermissionActionButton::PermissionActionButton(QWidget *parent)
    : design::DSPressableButton(
          [this](QPainter &painter, const QRectF &rect, const design::DesignEnvironment &env) {
              paintFace(painter, rect, env);
          },
          QSize(), parent)
{
    setFocusRingRole(design::DSRadiusRole::Sm);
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
    // The size hint depends on the title, so the layout has to ask again; update() covers a change
    // of tint that leaves the size alone.
    updateGeometry();
    update();
}

QColor PermissionActionButton::tint() const
{
    // Gray stands in until setAction() has supplied a tint.
    return m_tint ? m_tint(design::DesignScope::environment(this)) : QColor(Qt::gray);
}

QSize PermissionActionButton::sizeHint() const
{
    const QSizeF title = design::DSKit::textSize(titleFont(this), text());
    // Adds 8 on the left and right, matching the inset in paintFace(), and 4 above and below.
    // Rounding up avoids clipping: a title of 50.3 by 13.2 gives 67 by 22.
    return {int(std::ceil(title.width() + 16)), int(std::ceil(title.height() + 8))};
}

void PermissionActionButton::paintFace(QPainter &painter, const QRectF &rect,
                                       const design::DesignEnvironment &env) const
{
    const QColor ink = m_tint ? m_tint(env) : QColor(Qt::gray);
    design::DSRoundedRectangle(design::DSRadiusRole::Sm)
        .fill(withAlpha(ink, 0.14))
        .strokeBorder(withAlpha(ink, 0.4), 1)
        .draw(painter, rect, env.styleTokens());
    design::DSKit::drawText(painter, rect.adjusted(8, 0, -8, 0), titleFont(this), text(), ink, Qt::AlignCenter);
}

} // namespace ferrick::app
