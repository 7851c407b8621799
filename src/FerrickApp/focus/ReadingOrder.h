#pragma once

#include <QList>

class QLayout;
class QWidget;

namespace ferrick::app::ReadingOrder {

/// The controls inside `root` that the Tab key stops on, in the order a
/// person reads them: its layout walked item by item (a column top to bottom,
/// a row left to right), a scroll area's page in its place. Hidden controls
/// are listed too, so the order holds when they show. Main thread.
QList<QWidget *> tabStops(QWidget *root);

/// Puts the Tab chain of the controls inside `root` in reading order
/// (`tabStops`), whatever order they were made in: a control made later (a
/// row that appeared, a button a new state brings) takes its place in the
/// page instead of the end of the window's chain. Main thread.
void chain(QWidget *root);

} // namespace ferrick::app::ReadingOrder
