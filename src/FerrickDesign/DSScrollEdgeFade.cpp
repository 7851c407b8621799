/*
 * Fades the content of a scroll area out at the top and bottom of its viewport. The modifier
 * listens to the vertical scroll bar and to viewport resizes, turns the bar's value and range into
 * a fade state and hands it to the overlay. The overlay runs one animation per edge and uses its
 * progress as that band's opacity when it paints. End air takes a separate path: the modifier
 * marks the area with a dynamic property, which addEndAir() looks for from the content upwards.
 */
#include "FerrickDesign/DSScrollEdgeFade.h"

#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DesignScope.h"

#include <QAbstractScrollArea>
#include <QBoxLayout>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace ferrick::design {

DSScrollEdgeFadeOverlay::DSScrollEdgeFadeOverlay(QWidget *parent)
    : QWidget(parent)
    , m_top(DSKit::progressAnimation(this, animationMs, QEasingCurve::OutQuad, [this] { update(); }))
    , m_bottom(DSKit::progressAnimation(this, animationMs, QEasingCurve::OutQuad, [this] { update(); }))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    DSKit::setAccessibleValue(this, QAccessible::Pane, QString());
    DSKit::setAccessibilityHidden(this, true);
}

DSScrollEdgeFadeOverlay::~DSScrollEdgeFadeOverlay() = default;

void DSScrollEdgeFadeOverlay::setState(const ScrollEdgeFadeState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    // Only whether a value is above zero counts here: a change from 0.2 to 0.8 is stored in
    // m_state, but the target stays 1.
    DSKit::animateTo(m_top, state.top > 0 ? 1 : 0);
    DSKit::animateTo(m_bottom, state.bottom > 0 ? 1 : 0);
}

double DSScrollEdgeFadeOverlay::topOpacity() const
{
    return DSKit::progress(m_top);
}

double DSScrollEdgeFadeOverlay::bottomOpacity() const
{
    return DSKit::progress(m_bottom);
}

void DSScrollEdgeFadeOverlay::paintEvent(QPaintEvent *)
{
    const std::uint32_t plate = DesignScope::environment(this).theme.plate;
    QPainter painter(this);
    const double w = width(), h = height();
    if (const double o = topOpacity(); o > 0) {
        QLinearGradient g(0, 0, 0, ScrollEdgeFade::topHeight);
        g.setColorAt(0, DSHex::color(plate, o));
        g.setColorAt(1, DSHex::color(plate, 0));
        painter.fillRect(QRectF(0, 0, w, ScrollEdgeFade::topHeight), g);
    }
    if (const double o = bottomOpacity(); o > 0) {
        // At a height of 100 and a band of 24 the gradient runs from clear at 76 to the plate
        // colour at 100, the reverse of the top band.
        const double top = h - ScrollEdgeFade::bottomHeight;
        QLinearGradient g(0, top, 0, h);
        g.setColorAt(0, DSHex::color(plate, 0));
        g.setColorAt(1, DSHex::color(plate, o));
        painter.fillRect(QRectF(0, top, w, ScrollEdgeFade::bottomHeight), g);
    }
}

DSScrollEdgeFadeModifier::DSScrollEdgeFadeModifier(QAbstractScrollArea *area, bool endInset)
    : QObject(area)
    , m_area(area)
    , m_endInset(endInset)
    , m_overlay(new DSScrollEdgeFadeOverlay(area->viewport()))
{
    setObjectName(QStringLiteral("dsScrollEdgeFade"));
    // Set even without an inset, because a stored 0 ends the search in addEndAir() at this area
    // instead of letting an outer one answer.
    area->setProperty("dsScrollEndInset", endInset ? endAir : 0.0);
    QScrollBar *bar = area->verticalScrollBar();
    // Both signals are needed: content can grow or shrink below the viewport without the scroll
    // value moving.
    connect(bar, &QScrollBar::valueChanged, this, &DSScrollEdgeFadeModifier::refresh);
    connect(bar, &QScrollBar::rangeChanged, this, &DSScrollEdgeFadeModifier::refresh);
    area->viewport()->installEventFilter(this);
    m_overlay->setGeometry(area->viewport()->rect());
    m_overlay->raise();
    // A child made after its parent was shown stays hidden until shown itself.
    m_overlay->show();
    refresh();
}

DSScrollEdgeFadeModifier::~DSScrollEdgeFadeModifier() = default;

void DSScrollEdgeFadeModifier::refresh()
{
    const QScrollBar *bar = m_area->verticalScrollBar();
    const double container = m_area->viewport()->height();
    // The scroll bar's range is content − container.
    const double content = container + (bar->maximum() - bar->minimum());
    // Offsets are taken from the bar's minimum. With a viewport of 300 and a bar from 0 to 200 at
    // 50, the content is 500 and the offset 50, which leaves 150 below.
    m_overlay->setState(ScrollEdgeFade::state(0, 0, bar->value() - bar->minimum(), container, content, endInset()));
}

bool DSScrollEdgeFadeModifier::eventFilter(QObject *watched, QEvent *event)
{
    // The type is checked first: the viewport's last events arrive while the
    // area that owns it is already half destroyed, and must not call into it.
    if (event->type() == QEvent::Resize && watched == m_area->viewport()) {
        m_overlay->setGeometry(m_area->viewport()->rect());
        // Widgets added to the viewport since the last raise would otherwise cover the bands.
        m_overlay->raise();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

// The content must already sit under the scroll area when this is called, since the parent chain
// is walked once and the nearest marked ancestor decides.
void DSScrollEdgeFadeModifier::addEndAir(QWidget *content, QBoxLayout *layout)
{
    double air = 0;
    for (const QWidget *w = content; w; w = w->parentWidget()) {
        const QVariant inset = w->property("dsScrollEndInset");
        if (inset.isValid()) {
            air = inset.toDouble();
            break;
        }
    }
    if (air > 0)
        layout->addSpacing(int(air));
}

} // namespace ferrick::design
