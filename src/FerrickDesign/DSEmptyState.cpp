/*
 * Lays out and paints a symbol with a wrapped message below it. messageRect() is the shared
 * measure: heightForWidth() reports its bottom edge and paintEvent() draws into the same
 * rectangle, so the layout and the drawing agree on the line breaks. Font and ink are looked up
 * from the environment at each use, not stored.
 */
#include "FerrickDesign/DSEmptyState.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSSymbolCatalogue.h"
#include "FerrickDesign/DesignScope.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ferrick::design {

namespace {
DSStyledFont messageFont(const QWidget *w)
{
    return DSKit::font(DSFont::text(13, DSWeight::regular), DesignScope::environment(w));
}
} // namespace

DSEmptyState::DSEmptyState(const QString &glyph, const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_message(message)
{
    setAccessibleName(message);
    DSKit::setAccessibleValue(this, QAccessible::StaticText, QString());
    // The widget takes spare width, while its height depends on that width: a narrower one needs
    // more lines.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

DSEmptyState::~DSEmptyState() = default;

QRectF DSEmptyState::messageRect(double width) const
{
    const DSStyledFont font = messageFont(this);
    const QFontMetricsF metrics(font.font);
    // The height of 1e6 leaves the text unbounded downwards, and the minimum width of 1 keeps the
    // wrapping rectangle valid before the widget has a size. Text 32.4 high gives a rectangle from
    // y = 30 (22 + 8) to 63.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6),
                                               Qt::AlignHCenter | Qt::TextWordWrap,
                                               DSKit::displayText(m_message, font));
    return {0, glyphSize + spacing, width, std::ceil(bounds.height())};
}

QSize DSEmptyState::sizeHint() const
{
    // No width goes into this measure; the height for a given width comes from heightForWidth().
    const QSizeF text = DSKit::textSize(messageFont(this), m_message);
    return {int(std::ceil(std::max(text.width(), glyphSize))), int(std::ceil(glyphSize + spacing + text.height()))};
}

int DSEmptyState::heightForWidth(int width) const
{
    return int(std::ceil(messageRect(width).bottom()));
}

bool DSEmptyState::event(QEvent *event)
{
    // A new environment can change the message font, so sizes the layout holds may be out of date.
    if (DSKit::isEnvironmentChange(event))
        updateGeometry();
    return QWidget::event(event);
}

void DSEmptyState::paintEvent(QPaintEvent *)
{
    const DesignEnvironment env = DesignScope::environment(this);
    const QColor ink = DSInk::color(DSInkRole::Secondary, env);
    QPainter painter(this);
    // The stack is centred vertically in whatever height the host gives.
    const QRectF message = messageRect(width());
    // With a height of 100 and a message bottom of 63 the stack starts at 18.5. When the host is
    // too short it starts at 0, so the symbol stays in view and the end of the message is cut.
    const double top = std::max(0.0, (height() - message.bottom()) / 2);
    DSSymbolCatalogue::paint(painter, QRectF((width() - glyphSize) / 2, top, glyphSize, glyphSize), m_glyph, ink);
    const DSStyledFont font = messageFont(this);
    painter.setFont(font.font);
    painter.setPen(ink);
    painter.drawText(message.translated(0, top), Qt::AlignHCenter | Qt::TextWordWrap,
                     DSKit::displayText(m_message, font));
}

} // namespace ferrick::design
