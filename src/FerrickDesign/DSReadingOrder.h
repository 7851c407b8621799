#pragma once

#include <QList>
#include <QRect>

#include <cstddef>

#include <vector>

class QWidget;

namespace ferrick::design {

/// The order in which a person reads a view, for the keyboard's Tab walk:
/// whatever order its widgets were made or moved in, the controls are met as
/// they stand on screen. Main thread only.
namespace DSReadingOrder {

/// Whether Tab stops on `widget`: it takes Tab focus, is shown and enabled,
/// hands its focus to no other widget, and is a control. A scroll area that
/// takes focus but has no accessible name is a container, not a stop (a
/// screen reader would meet a nameless stop).
bool isStop(const QWidget *widget);

/// The Tab stops of `root` and of every widget below it in reading order.
/// The widgets of one parent are read as a page is: in bands from top to
/// bottom, and within a band in columns from left to right, the bands and
/// columns found where nothing crosses the gap between them (so a sidebar is
/// read whole before the page beside it); a widget comes before what lies on
/// it, and the widgets below a parent stay together (a scroll area's content
/// is read where the scroll area stands, whether scrolled into view or not).
/// `also`, when it lies below `root`, is placed among the stops as if it were
/// one (so the stop after a focused widget that is no stop can be found).
std::vector<QWidget *> stops(QWidget *root, const QWidget *also = nullptr);

/// The order of rectangles as `stops` reads the widgets of one parent: the
/// indices of `rects`, first read first. Pure.
std::vector<std::size_t> order(const std::vector<QRect> &rects);

/// The controls inside `root` that take Tab focus, in the order its layouts
/// lay them out: item by item (a column top to bottom, a row left to right), a
/// scroll area's page in its place; below each widget, the children its layout
/// does not place come after those it does. Hidden controls are listed too, so
/// the order holds when they show.
QList<QWidget *> layoutStops(QWidget *root);

/// Where the chain enters the view that `chainLayout` orders.
enum class Entry {
    /// Only the view's own stops are chained; what comes before the first is left.
    Kept,
    /// The stop before the view in the window's chain (the nearest one outside
    /// it, walking back from the view) leads to the view's first stop: a
    /// control made after the rest and placed first (a row that came) is where
    /// Tab enters the view, not a control after it.
    AtStart,
};

/// Puts the window's Tab chain through the controls inside `root` in the order
/// of `layoutStops`, whatever order they were made in: a control made later (a
/// row that appeared, a button a new state brings) takes its place in the view
/// instead of the end of the chain. The hub panel walks by `stops`; this keeps
/// Qt's own chain (plain focus moves, views outside the panel) in the same order.
void chainLayout(QWidget *root, Entry entry = Entry::Kept);

} // namespace DSReadingOrder
} // namespace ferrick::design
