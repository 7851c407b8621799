/*
 * Animates rows into place by giving each a graphics effect that fades and shifts its rendered
 * pixmap, while the layout positions stay untouched. A single linear clock supplies the time;
 * every tick calls step(), which works out each row's own progress from its delay and the spring.
 * start() enters a whole list and join() adds single rows. When the clock finishes, finish()
 * removes the effects and forgets the rows.
 */
#include "FerrickDesign/DSStaggeredEntrance.h"

#include "FerrickDesign/DSMotion.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

/// Draws its widget at an opacity and lowered by (1 − progress) × rise.
class DSEntranceEffect final : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setProgress(double progress)
    {
        if (progress == m_progress)
            return;
        m_progress = progress;
        updateBoundingRect();
        update();
    }
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        // Extends the area downwards by the full rise, because a row is drawn below its place
        // until it settles; without it the lowered part would be cut off.
        return rect.adjusted(0, 0, 0, std::ceil(DSStaggeredEntrance::rise));
    }

protected:
    void draw(QPainter *painter) override
    {
        // A row whose turn has not come is invisible but still takes up its space in the layout.
        if (m_progress <= 0)
            return;
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(painter->opacity() * std::clamp(m_progress, 0.0, 1.0));
        // At progress 0.25 the row sits 0.75 × 8 = 6 points low, at 1 exactly in place.
        painter->drawPixmap(QPointF(offset) + QPointF(0, (1 - m_progress) * DSStaggeredEntrance::rise), pixmap);
        painter->restore();
    }

private:
    double m_progress = 0;
};

DSStaggeredEntrance::DSStaggeredEntrance(std::function<double(int)> delay, QObject *parent)
    : QObject(parent)
    , m_delay(std::move(delay))
    , m_clock(new QVariantAnimation(this))
{
    m_clock->setStartValue(0.0);
    // The clock has to run evenly, since the spring in progress() already shapes each row's
    // movement.
    m_clock->setEasingCurve(QEasingCurve::Linear);
    connect(m_clock, &QVariantAnimation::valueChanged, this, [this] { step(); });
    connect(m_clock, &QVariantAnimation::finished, this, [this] { finish(); });
}

DSStaggeredEntrance::~DSStaggeredEntrance() = default;

bool DSStaggeredEntrance::isRunning() const
{
    return m_clock->state() == QAbstractAnimation::Running;
}

double DSStaggeredEntrance::progress(int index) const
{
    // The clock counts milliseconds, delays are in seconds. For a delay of 0.1, a clock at 300 ms
    // is 0.2 seconds into that row's spring.
    const double now = m_clock->currentTime() / 1000.0;
    return DSMotion::springProgress(now - m_delay(index));
}

void DSStaggeredEntrance::start(const std::vector<QWidget *> &rows, bool reduceMotion)
{
    if (reduceMotion)
        return;
    int index = 0;
    // The index advances for null rows too, so the rows after a gap keep the delay of their list
    // position.
    for (QWidget *row : rows)
        join(row, index++);
    if (m_entries.empty())
        return;
    int last = 0;
    for (const Entry &entry : m_entries)
        last = std::max(last, entry.index);
    // Long enough for the highest index to finish its spring. This covers the other rows as long
    // as the delay does not shrink with a growing index.
    const int total = int(std::ceil((m_delay(last) + DSMotion::springSeconds) * 1000));
    m_clock->stop();
    m_clock->setDuration(total);
    m_clock->setEndValue(double(total));
    m_clock->start();
    // Sets the starting state at once instead of waiting for the first tick.
    step();
}

void DSStaggeredEntrance::join(QWidget *row, int index)
{
    if (!row || (isRunning() && progress(index) >= 1))
        return;
    // The row takes ownership of the effect. The entry holds only guarded pointers, which turn
    // null when the row or its effect is destroyed during the entrance.
    auto *effect = new DSEntranceEffect(row);
    row->setGraphicsEffect(effect);
    m_entries.push_back({row, effect, index});
    effect->setProgress(progress(index));
}

void DSStaggeredEntrance::step()
{
    for (const Entry &entry : m_entries)
        if (entry.effect)
            entry.effect->setProgress(progress(entry.index));
}

void DSStaggeredEntrance::finish()
{
    // Settled rows draw straight again: no effect, no offscreen pixmap.
    for (const Entry &entry : m_entries)
        if (entry.row && entry.effect && entry.row->graphicsEffect() == entry.effect)
            entry.row->setGraphicsEffect(nullptr);
    m_entries.clear();
}

} // namespace ferrick::design
