/*
 * Measures and paints a text in a design font, either on one line or wrapped to the width it is
 * given. The size hints and `heightForWidth` get their numbers from `textBounds`, so they agree on
 * font, wrapping and line limit. Font and ink are resolved from the design environment at each
 * use, not stored. Changes that can affect the size therefore have to tell the layout as well.
 */
#include "FerrickApp/permissions/PermissionText.h"

#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ferrick::app {

PermissionText::PermissionText(const QString &text, design::DSFontSpec font, Ink ink, bool wraps, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(font)
    , m_ink(std::move(ink))
    , m_wraps(wraps)
{
    setAccessibleName(text);
    // Wrapped text lets the layout choose its width and then ask for the matching height; a single
    // line is fixed at its natural width.
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Preferred);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
}

void PermissionText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

// A colour cannot change the size, so a repaint is enough.
void PermissionText::setInk(Ink ink)
{
    m_ink = std::move(ink);
    update();
}

void PermissionText::setMaximumLines(int lines)
{
    m_maximumLines = lines;
    updateGeometry();
}

void PermissionText::setWrapWidth(int width)
{
    // Keeps the wrap width at 1 or more, so zero or a negative value never reaches the size hint.
    m_wrapWidth = std::max(1, width);
    updateGeometry();
}

// A single line ignores `width`, which is why `sizeHint` can pass 0 for it. For wrapped text the
// line limit caps the height: a line spacing of 12.5 and two lines give at most 25, and shorter
// text keeps its own height.
QRectF PermissionText::textBounds(double width) const
{
    const design::DSStyledFont font = design::DSKit::font(m_font, design::DesignScope::environment(this));
    const QFontMetricsF metrics(font.font);
    if (!m_wraps) {
        const QSizeF line = design::DSKit::textSize(font, m_text);
        return {0, 0, line.width(), line.height()};
    }
    QRectF bounds = design::DSKit::wrappedTextBounds(font, std::max(1.0, width), m_text);
    if (m_maximumLines > 0)
        bounds.setHeight(std::min(bounds.height(), metrics.lineSpacing() * m_maximumLines));
    return bounds;
}

QSize PermissionText::sizeHint() const
{
    if (!m_wraps) {
        const QRectF bounds = textBounds(0);
        return {int(std::ceil(bounds.width())), int(std::ceil(bounds.height()))};
    }
    return {m_wrapWidth, int(std::ceil(textBounds(m_wrapWidth).height()))};
}

QSize PermissionText::minimumSizeHint() const
{
    if (!m_wraps)
        return sizeHint();
    // The height at the width the text wraps at: measured at a narrower
    // width, the minimum would stretch every view that holds it.
    return {std::min(m_wrapWidth, 40), int(std::ceil(textBounds(m_wrapWidth).height()))};
}

int PermissionText::heightForWidth(int width) const
{
    return int(std::ceil(textBounds(width).height()));
}

bool PermissionText::event(QEvent *event)
{
    // A new environment can bring another font and so another size. The event still goes on to
    // QWidget in either case.
    if (design::DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QWidget::event(event);
}

void PermissionText::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    const design::DSStyledFont font = design::DSKit::font(m_font, env);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor ink = m_ink ? m_ink(env) : QColor(Qt::black);
    if (m_wraps)
        design::DSKit::drawWrappedText(painter, QRectF(rect()), font, m_text, ink);
    else
        design::DSKit::drawText(painter, QRectF(rect()), font, m_text, ink, Qt::AlignLeft | Qt::AlignTop);
}

} // namespace ferrick::app
