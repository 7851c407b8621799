/*
 * Works out the Tab order in two ways. stops goes by geometry: collect gathers the stops below
 * each widget, and order arranges siblings by cutting them into bands and columns again and again.
 * layoutStops ignores geometry and visibility and follows the layouts through walkLayout and
 * walkChildren. chainLayout writes that second order into Qt's focus chain and is the one function
 * here that changes the widgets' state.
 */
#include "FerrickDesign/DSReadingOrder.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace ferrick::design {

namespace {

enum class Axis { Y, X };

int startOf(const QRect &r, Axis axis)
{
    return axis == Axis::Y ? r.top() : r.left();
}

int extentOf(const QRect &r, Axis axis)
{
    return std::max(0, axis == Axis::Y ? r.height() : r.width());
}

int endOf(const QRect &r, Axis axis)
{
    // One past the last pixel, unlike QRect::bottom() and right(): a rectangle at 10 with height
    // 20 ends at 30, so a neighbour that starts at 30 does not overlap it.
    return startOf(r, axis) + extentOf(r, axis);
}

/// Splits `indices` along `axis` where no rectangle crosses the gap. Rows
/// that overlap a little (a card's lift room, a strip's overhang) still part:
/// an overlap of up to a third of the smaller one, at most 8, is no crossing.
std::vector<std::vector<std::size_t>> split(const std::vector<QRect> &rects, std::vector<std::size_t> indices, Axis axis)
{
    const Axis other = axis == Axis::Y ? Axis::X : Axis::Y;
    // Equal starts fall back to the other axis, and the stable sort keeps identical rectangles in
    // the order given.
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        if (startOf(rects[a], axis) != startOf(rects[b], axis))
            return startOf(rects[a], axis) < startOf(rects[b], axis);
        return startOf(rects[a], other) < startOf(rects[b], other);
    });
    std::vector<std::vector<std::size_t>> groups;
    // The furthest edge and the least extent of the current group. Both are set when a group opens
    // and are not read before.
    int end = 0;
    int smallest = 0;
    for (const std::size_t index : indices) {
        const QRect &r = rects[index];
        if (!groups.empty()) {
            // Two rows 30 high, the first from 0 to 30, have a tolerance of min(8, 30 / 3) = 8. A
            // second row starting at 24 is not below 30 - 8 = 22 and opens a group; one starting
            // at 20 joins the first.
            const int tolerance = std::min(8, std::min(smallest, extentOf(r, axis)) / 3);
            if (startOf(r, axis) < end - tolerance) {
                groups.back().push_back(index);
                end = std::max(end, endOf(r, axis));
                smallest = std::min(smallest, extentOf(r, axis));
                continue;
            }
        }
        groups.push_back({index});
        end = endOf(r, axis);
        smallest = extentOf(r, axis);
    }
    return groups;
}

// Tries bands first and columns only when no band parts the set, then reads each group the same
// way. A sidebar beside two rows spans both, so the first cut fails; the second parts the sidebar
// from the rows, which then part into bands. The recursion ends because a cut is taken only when
// it gives at least two groups, each smaller than the set.
void read(const std::vector<QRect> &rects, const std::vector<std::size_t> &indices, std::vector<std::size_t> &out)
{
    if (indices.size() <= 1) {
        out.insert(out.end(), indices.begin(), indices.end());
        return;
    }
    for (const Axis axis : {Axis::Y, Axis::X}) {
        const std::vector<std::vector<std::size_t>> groups = split(rects, indices, axis);
        if (groups.size() > 1) {
            for (const std::vector<std::size_t> &group : groups)
                read(rects, group, out);
            return;
        }
    }
    // Nothing parts them (they lie over one another): top to bottom, then left to right.
    std::vector<std::size_t> rest = indices;
    std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) {
        if (rects[a].top() != rects[b].top())
            return rects[a].top() < rects[b].top();
        return rects[a].left() < rects[b].left();
    });
    out.insert(out.end(), rest.begin(), rest.end());
}

void collect(QWidget *widget, const QWidget *also, std::vector<QWidget *> &out)
{
    if (widget == also || DSReadingOrder::isStop(widget))
        out.push_back(widget);
    std::vector<QRect> rects;
    std::vector<std::vector<QWidget *>> parts;
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        // The exception covers `also` itself only: below some other hidden widget it is not
        // reached.
        if (!child || child->isWindow() || (child->isHidden() && child != also))
            continue;
        std::vector<QWidget *> below;
        collect(child, also, below);
        // Left out before ordering, so that a backdrop without stops cannot bridge the gap between
        // two rows.
        if (below.empty())
            continue;
        // Geometry is relative to the shared parent, so siblings compare directly, and a child's
        // stops move as one block.
        rects.push_back(child->geometry());
        parts.push_back(std::move(below));
    }
    for (const std::size_t index : DSReadingOrder::order(rects))
        out.insert(out.end(), parts[index].begin(), parts[index].end());
}

// Declared ahead because the walk functions call one another.
void walkLayout(QWidget *widget, QList<QWidget *> &stops);

void walkLayout(QLayout *layout, QList<QWidget *> &stops)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            walkLayout(widget, stops);
        else if (QLayout *inner = item->layout())
            walkLayout(inner, stops);
    }
}

void placedBy(QLayout *layout, QList<QWidget *> &placed)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            placed.append(widget);
        else if (QLayout *inner = item->layout())
            placedBy(inner, placed);
    }
}

void walkChildren(QWidget *widget, QList<QWidget *> &stops)
{
    walkLayout(widget->layout(), stops);
    // Children outside the layout (placed by hand, or waiting to be placed) after those in it.
    QList<QWidget *> placed;
    // Nested layouts are followed too, as their widgets are also children of this widget;
    // otherwise they would count as placed by hand.
    placedBy(widget->layout(), placed);
    for (QObject *object : widget->children()) {
        auto *child = qobject_cast<QWidget *>(object);
        if (child && !child->isWindow() && !placed.contains(child))
            walkLayout(child, stops);
    }
}

void walkLayout(QWidget *widget, QList<QWidget *> &stops)
{
    // Unlike isStop, this asks neither for visibility nor for the enabled state. The contains test
    // keeps a widget reached twice from being listed twice.
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && !stops.contains(widget))
        stops.append(widget);
    if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
        if (QWidget *page = scroll->widget())
            walkLayout(page, stops);
        // Returning here keeps the scroll area's viewport and scroll bars out of the walk.
        return;
    }
    walkChildren(widget, stops);
}

} // namespace

bool DSReadingOrder::isStop(const QWidget *widget)
{
    if (!widget || !(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() || !widget->isEnabled()
        || widget->focusProxy())
        return false;
    // A scroll area only holds the page; without a name it is no place to stop.
    if (qobject_cast<const QScrollArea *>(widget) && widget->accessibleName().isEmpty())
        return false;
    return true;
}

std::vector<std::size_t> DSReadingOrder::order(const std::vector<QRect> &rects)
{
    std::vector<std::size_t> indices(rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i)
        indices[i] = i;
    std::vector<std::size_t> out;
    out.reserve(rects.size());
    read(rects, indices, out);
    return out;
}

std::vector<QWidget *> DSReadingOrder::stops(QWidget *root, const QWidget *also)
{
    std::vector<QWidget *> out;
    if (root)
        collect(root, also, out);
    return out;
}

QList<QWidget *> DSReadingOrder::layoutStops(QWidget *root)
{
    QList<QWidget *> stops;
    // Starts below root, so root itself is not listed, whereas stops can include it.
    if (root)
        walkChildren(root, stops);
    return stops;
}

void DSReadingOrder::chainLayout(QWidget *root, Entry entry)
{
    const QList<QWidget *> stops = layoutStops(root);
    if (stops.isEmpty())
        return;
    if (entry == Entry::AtStart) {
        // The focus chain is a ring. The walk back skips widgets inside root and those that Tab
        // does not stop on; coming round to root means there is no stop outside, and the entry is
        // left alone.
        QWidget *before = root->previousInFocusChain();
        while (before && before != root
               && !((before->focusPolicy() & Qt::TabFocus) && !before->focusProxy() && !root->isAncestorOf(before)))
            before = before->previousInFocusChain();
        if (before && before != root && before != stops.first())
            QWidget::setTabOrder(before, stops.first());
    }
    // Must run front to back, since setTabOrder moves its second widget behind its first. For A,
    // B, C the calls are (A, B) and then (B, C); the other way round, moving B behind A would
    // leave C behind.
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace ferrick::design
