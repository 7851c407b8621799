/*
 * Lays out and paints a one-line title with an optional widget at the right edge. The constructor
 * fixes the height, resizeEvent places the trailing widget, and titleRect gives paintEvent the
 * width left over. Both sides work from the trailing widget's size hint, which is what keeps title
 * and widget apart.
 */
#include "FerrickDesign/DSPageHeader.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSInk.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QPainter>

#include <cmath>

namespace ferrick::design {

namespace {
constexpr double spacing = 8;
DSStyledFont titleFont(const QWidget *w)
{
    return DSKit::font(DSFont::text(15, DSWeight::semibold), DesignScope::environment(w));
}
} // namespace

DSPageHeader::DSPageHeader(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_trailing(trailing)
{
    namespace M = DSPageHeaderMetrics;
    // Reparenting makes the header the owner: Qt deletes the widget together with its parent.
    if (trailing)
        trailing->setParent(this);
    setFixedHeight(int(M::topInset + M::height + M::gapBelow));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    DSKit::setAccessibleValue(this, QAccessible::Heading, QString());
}

DSPageHeader::~DSPageHeader() = default;

QSize DSPageHeader::sizeHint() const
{
    namespace M = DSPageHeaderMetrics;
    double width = DSKit::textSize(titleFont(this), m_title).width();
    if (m_trailing)
        width += spacing + m_trailing->sizeHint().width();
    // Rounded up so that a fractional text width still fits: 80.3 of text, 8 of gap and a 40-wide
    // widget ask for 129.
    return {int(std::ceil(width)), int(M::topInset + M::height + M::gapBelow)};
}

QSize DSPageHeader::minimumSizeHint() const
{
    namespace M = DSPageHeaderMetrics;
    // The title counts for nothing here because it can be elided; the trailing widget keeps its
    // width.
    return {m_trailing ? m_trailing->sizeHint().width() : 0, int(M::topInset + M::height + M::gapBelow)};
}

void DSPageHeader::resizeEvent(QResizeEvent *)
{
    namespace M = DSPageHeaderMetrics;
    if (!m_trailing)
        return;
    const QSize hint = m_trailing->sizeHint();
    // A 20-high widget stays as it is and sits at 4 + (28 - 20) / 2 = 8; a 30-high one is cut to
    // 24 and sits at 6.
    const int h = std::min(hint.height(), int(M::trailingMaxHeight));
    m_trailing->setGeometry(width() - hint.width(), int(M::topInset + (M::height - h) / 2), hint.width(), h);
}

QRectF DSPageHeader::titleRect() const
{
    namespace M = DSPageHeaderMetrics;
    double right = width();
    if (m_trailing)
        right -= m_trailing->sizeHint().width() + spacing;
    // A header too narrow for the widget and the gap gives an empty rectangle, not a negative
    // width.
    return {0, M::topInset, std::max(0.0, right), M::height};
}

void DSPageHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    DSKit::drawText(painter, titleRect(), titleFont(this), m_title,
                    DSInk::color(DSInkRole::Text, DesignScope::environment(this)));
}

} // namespace ferrick::design
