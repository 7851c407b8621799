/*
 * Fills a rounded rectangle with a see-through container colour; the paint event only hands the
 * widget's own rectangle, radius and environment to the static method that draws.
 */
#include "FerrickDesign/DSGlassBackground.h"

#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSStyleShape.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

namespace ferrick::design {

DSGlassBackground::DSGlassBackground(double cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_cornerRadius(cornerRadius)
{
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

DSGlassBackground::~DSGlassBackground() = default;

void DSGlassBackground::paint(QPainter &painter, const QRectF &rect, double cornerRadius,
                              const DesignEnvironment &environment)
{
    // The caller's pen, brush and render hints come back with the restore at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DSHex::color(environment.theme.container, materialOpacity));
    painter.drawPath(DSStyleShape(cornerRadius, StyleCorner::Round).path(rect));
    painter.restore();
}

void DSGlassBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, rect(), m_cornerRadius, DesignScope::environment(this));
}

} // namespace ferrick::design
