/*
 * Paints the bubble as an orb or as a glance pill from the state its setters leave behind. The
 * glance and the reduce-motion setting together decide, through `updatePulse`, whether the timer
 * runs. The timer only asks for repaints: `paintEvent` takes the bar heights from the wall clock,
 * so a late or dropped tick makes the motion coarser but not slower.
 */
#include "FerrickHub/BubbleOrbView.h"

#include "FerrickHub/BubbleGlance.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"
#include "FerrickDesign/DSMonospacedDigits.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace ferrick::hub {

namespace {

// Each channel is capped at 1, the most `fromRgbF` accepts. The alpha is not passed on, so the
// result is opaque.
QColor brightened(QColor colour, double amount)
{
    return QColor::fromRgbF(std::min(1.0, colour.redF() + amount), std::min(1.0, colour.greenF() + amount),
                            std::min(1.0, colour.blueF() + amount));
}

} // namespace

BubbleOrbView::BubbleOrbView(QWidget *parent)
    : QWidget(parent)
{
    // Leaves the corners outside the round shape see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Ondrel"));
    setAccessibleDescription(QStringLiteral("Opens the Ondrel panel. Drag to move it to the other edge."));
    design::DSKit::setAccessibleValue(this, QAccessible::Button, QString());
    // `onPress` is looked up when the action runs, so it may be set or replaced after
    // construction.
    design::DSKit::addAccessibleAction(this, QAccessibleActionInterface::pressAction(), [this] {
        if (onPress)
            onPress();
    });
    m_pulse = new QTimer(this);
    // About 60 repaints a second.
    m_pulse->setInterval(16);
    connect(m_pulse, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void BubbleOrbView::setHovering(bool hovering)
{
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
}

void BubbleOrbView::setGlance(std::optional<QString> glance)
{
    // No glance and an empty glance are different values: the empty text still shows the pill,
    // only without words.
    if (m_glance == glance)
        return;
    m_glance = std::move(glance);
    design::DSKit::setAccessibleValue(this, QAccessible::Button, m_glance.value_or(QString()));
    updatePulse();
    update();
}

// The edge decides at which end of the pill the bars sit, so it changes nothing in the plain orb.
void BubbleOrbView::setEdge(BubbleEdge edge)
{
    m_edge = edge;
    update();
}

void BubbleOrbView::setReduceMotion(bool reduceMotion)
{
    m_reduceMotion = reduceMotion;
    updatePulse();
}

bool BubbleOrbView::isPulsing() const
{
    return m_glance && BubbleGlance::isRecordingGlance(*m_glance) && !m_reduceMotion;
}

void BubbleOrbView::updatePulse()
{
    if (isPulsing())
        m_pulse->start();
    else
        m_pulse->stop();
}

void BubbleOrbView::resizeEvent(QResizeEvent *)
{
    update();
}

// The bars are 3 wide with their centres 7 apart, so the group reaches 8.5 to each side of
// `centre`. Each is centred vertically, so it grows up and down alike, and the radius of 1.5 makes
// its ends fully round.
void BubbleOrbView::paintBars(QPainter &painter, QPointF centre, const std::array<double, 3> &heights, QColor colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int i = 0; i < 3; ++i) {
        const double h = heights[std::size_t(i)];
        const QRectF bar(centre.x() - 1.5 + (i - 1) * 7, centre.y() - h / 2, 3, h);
        painter.drawRoundedRect(bar, 1.5, 1.5);
    }
}

void BubbleOrbView::paintOrb(QPainter &painter, QPointF centre, double radius, QColor fill, QColor ring, QColor bars)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, radius, radius);
    // A pen is drawn centred on its path, so the ring of width 2 is pulled in by 1: for radius 20
    // it covers 18 to 20 and ends flush with the fill.
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius - 1, radius - 1);
    paintBars(painter, centre, BubbleGlance::restingBars, bars);
}

void BubbleOrbView::paintEvent(QPaintEvent *)
{
    const design::DesignEnvironment env = design::DesignScope::environment(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = brightened(env.themeColor(design::ThemeToken::Shell), m_hovering ? 0.08 : 0);
    const QColor ring = env.themeColor(design::ThemeToken::ShellRing);
    const QColor text = env.themeColor(design::DSColor::text);
    const QRectF r(rect());
    // Without a recording glance `isPulsing` is false and these are the resting heights, so the
    // plain orb never moves.
    const std::array<double, 3> heights = BubbleGlance::barHeights(
        isPulsing(), m_reduceMotion, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    if (!m_glance) {
        const double radius = std::min(r.width(), r.height()) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(r.center(), radius, radius);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(r.center(), radius - 1, radius - 1);
        paintBars(painter, r.center(), heights, text);
        return;
    }
    // Half the height as the radius turns the pill's ends into half circles.
    const double radius = r.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, radius, radius);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    // Every edge other than the left, top and bottom included, has the bars at the right end.
    const bool left = m_edge == BubbleEdge::Left;
    // The bars get a 40-point slot, the orb's size, at the pill's outer end. In a pill 160 wide at
    // the right edge the slot runs from 120 to 160 and the text from 14 to 114; at the left edge
    // the text runs from 46 to 146. Both leave the text the 100 points that `computeGlance`
    // allowed for.
    const QRectF slot = left ? QRectF(r.left(), r.top(), 40, r.height()) : QRectF(r.right() - 40, r.top(), 40, r.height());
    paintBars(painter, slot.center(), heights, text);
    const QRectF textRect = left ? QRectF(slot.right() + 6, r.top(), r.width() - 40 - 6 - 14, r.height())
                                 : QRectF(r.left() + 14, r.top(), r.width() - 40 - 6 - 14, r.height());
    // The text is drawn in the style of the surroundings, so the width given to `computeGlance`
    // must be measured with that same style for the text to fit.
    design::DSKit::drawText(painter, textRect, design::DSFontFactory::styled(BubbleGlance::font(), env.style), *m_glance,
                            text, Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace ferrick::hub
