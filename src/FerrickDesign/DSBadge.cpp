/*
 * Paints a fixed-size capsule with a short text in one tint. The widget stores only the text and
 * the unresolved tint; font and colour are looked up in the design environment at each measurement
 * and paint. A change of text or environment therefore invalidates the geometry, while a new tint
 * needs just a repaint.
 */
#include "FerrickDesign/DSBadge.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSStyleShape.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <cmath>
#include <limits>

namespace ferrick::design {

namespace {
// Shared by `sizeHint()` and `paintEvent()`, so that the text is measured in the font it is drawn
// in.
DSFontSpec badgeFont()
{
    return DSFont::text(10, DSWeight::semibold);
}
} // namespace

DSBadge::DSBadge(const QString &text, DSTint tint, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tint(tint)
{
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

DSBadge::~DSBadge() = default;

void DSBadge::setTint(const DSTint &tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void DSBadge::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QColor DSBadge::resolvedTint() const
{
    return m_tint.resolved(DesignScope::environment(this), DSAccentRole::Soft);
}

QSize DSBadge::sizeHint() const
{
    const QSizeF t = DSKit::textSize(DSKit::font(badgeFont(), DesignScope::environment(this)), m_text);
    // Rounded up so that no fraction of the text is cut: a text of 30.2 × 12.4 gives 46.2 × 16.4,
    // hence 47 × 17.
    return {int(std::ceil(t.width() + 2 * horizontalPadding)), int(std::ceil(t.height() + 2 * verticalPadding))};
}

bool DSBadge::event(QEvent *event)
{
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QWidget::event(event);
}

void DSBadge::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const QColor tint = m_tint.resolved(env, DSAccentRole::Soft);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath capsule =
        DSStyleShape(std::numeric_limits<double>::infinity(), StyleCorner::Round).path(rect());
    painter.setClipPath(capsule);
    QColor back = tint;
    // Scales the tint's own alpha instead of replacing it: an opaque tint gives 0.18, one at 0.5
    // gives 0.09.
    back.setAlphaF(float(tint.alphaF() * backgroundOpacity));
    painter.fillRect(rect(), back);
    DSKit::drawText(painter, QRectF(rect()).adjusted(horizontalPadding, 0, -horizontalPadding, 0),
                    DSKit::font(badgeFont(), env), m_text, tint, Qt::AlignCenter);
}

} // namespace ferrick::design
