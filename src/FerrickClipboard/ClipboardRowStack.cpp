/*
 * Lays the items out top to bottom and slides them between two layouts. setItems() records where
 * each keyed item is drawn, computes the new places and starts one shared linear clock; place()
 * then sets the geometries from that clock through settled(), on each tick, on a resize and at the
 * end. Because positions are computed from the clock on demand, a change in the middle of a slide
 * can start from what is on screen.
 */
#include "FerrickClipboard/ClipboardRowStack.h"

#include "FerrickClipboard/ClipboardMotion.h"

#include <QHash>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace ferrick::clipboard {

ClipboardRowStack::ClipboardRowStack(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_motion = new QVariantAnimation(this);
    m_motion->setStartValue(0.0);
    m_motion->setEndValue(1.0);
    m_motion->setDuration(ClipboardMotion::settleMs(ClipboardMotion::list));
    connect(m_motion, &QVariantAnimation::valueChanged, this, [this] { place(); });
    // The last tick still counts as running and may fall short of 1. Once the clock has finished
    // settled() is exactly 1, which puts the items on their final places.
    connect(m_motion, &QVariantAnimation::finished, this, [this] { place(); });
}

ClipboardRowStack::~ClipboardRowStack() = default;

void ClipboardRowStack::setPadding(int top, int bottom)
{
    m_top = top;
    m_bottom = bottom;
}

void ClipboardRowStack::setSpacing(int spacing)
{
    m_spacing = spacing;
}

double ClipboardRowStack::settled() const
{
    if (m_motion->state() != QAbstractAnimation::Running)
        return 1;
    return ClipboardMotion::progress(ClipboardMotion::list, m_motion->currentTime() / 1000.0);
}

double ClipboardRowStack::currentY(const Placed &item) const
{
    // From 100 to 40 with settled() at 0.25 gives 40 + 60 × 0.75 = 85.
    return item.toY + (item.fromY - item.toY) * (1 - settled());
}

double ClipboardRowStack::enterProgress(const Placed &item) const
{
    return std::clamp(item.enteredBefore + (1 - item.enteredBefore) * settled(), 0.0, 1.0);
}

void ClipboardRowStack::setItems(const std::vector<Item> &items, bool animate)
{
    struct Was {
        double y;
        double entered;
    };
    QHash<QString, Was> was;
    // Read while the old clock still runs: once it is stopped, currentY() gives the old end
    // places.
    for (const Placed &item : m_items)
        was.insert(item.key, {currentY(item), item.entering ? enterProgress(item) : 1.0});

    std::vector<Placed> placed;
    placed.reserve(items.size());
    bool moves = false;
    double y = m_top;
    for (const Item &item : items) {
        if (item.widget->parentWidget() != this)
            item.widget->setParent(this);
        Placed p;
        p.key = item.key;
        p.widget = item.widget;
        p.toY = y;
        p.height = item.widget->sizeHint().height();
        const auto before = was.constFind(item.key);
        if (animate && before != was.constEnd()) {
            p.fromY = before->y;
            p.entering = before->entered < 1;
            p.enteredBefore = before->entered;
        } else {
            p.fromY = p.toY;
            p.entering = animate;
        }
        moves = moves || p.entering || std::abs(p.fromY - p.toY) >= 0.5;
        placed.push_back(p);
        y += p.height + m_spacing;
    }
    m_items = std::move(placed);
    // The spacing after the last item is taken off again: with top 4, spacing 6 and two items of
    // 40, y ends at 96 and the height is 90 plus the bottom padding.
    m_height = int(std::ceil(items.empty() ? m_top : y - m_spacing)) + m_bottom;

    m_motion->stop();
    if (animate && moves)
        m_motion->start();
    // setParent() hides a widget, so items just moved here have to be shown again.
    for (const Placed &item : m_items)
        item.widget->show();
    place();
    updateGeometry();
}

void ClipboardRowStack::finishMotion()
{
    // Reaching the end this way emits finished; stop() alone does not.
    if (m_motion->state() == QAbstractAnimation::Running)
        m_motion->setCurrentTime(m_motion->duration());
    m_motion->stop();
    place();
}

int ClipboardRowStack::drawnY(const QWidget *widget) const
{
    for (const Placed &item : m_items) {
        if (item.widget == widget)
            return int(std::lround(currentY(item)));
    }
    return -1;
}

QSize ClipboardRowStack::sizeHint() const
{
    return {0, m_height};
}

void ClipboardRowStack::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ClipboardRowStack::place()
{
    for (const Placed &item : m_items) {
        if (!item.widget)
            continue;
        item.widget->setGeometry(0, int(std::lround(currentY(item))), width(), item.height);
        if (item.entering && onEnter)
            onEnter(item.widget, enterProgress(item));
    }
}

} // namespace ferrick::clipboard
