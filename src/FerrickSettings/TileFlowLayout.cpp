/*
 * Places items left to right at their hinted size and wraps where the next would cross the right
 * edge. arrange() holds the wrapping rule for both passes: heightForWidth() runs it to measure,
 * setGeometry() to move the items, so the height reported and the height used agree. Empty items,
 * such as hidden widgets, take neither room nor gap. The layout owns its items and deletes them.
 */
#include "FerrickSettings/TileFlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace ferrick::settings {

TileFlowLayout::TileFlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_gap(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

TileFlowLayout::~TileFlowLayout()
{
    // takeAt() gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void TileFlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *TileFlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *TileFlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int TileFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TileFlowLayout::sizeHint() const
{
    // One line: every item side by side.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_gap : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize TileFlowLayout::minimumSize() const
{
    // One item a line; the height at a given width comes from heightForWidth.
    int width = 0;
    for (const QLayoutItem *item : m_items) {
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), sizeHint().height()};
}

void TileFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TileFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // With no margins, width 250, gap 10 and three items of 100 x 40, x runs 0, 110, 220; 220 +
    // 100 passes 250, so the third starts a line at y = 50 and the result is 50 + 40 = 90.
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A new line when this item would pass the edge (never before the first of a line).
        if (x > area.x() && x + hint.width() > area.x() + area.width()) {
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // y already includes the top margin and the offset of rect, so only the bottom margin is added
    // and rect.y() taken off.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace ferrick::settings
