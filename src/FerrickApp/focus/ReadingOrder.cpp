#include "FerrickApp/focus/ReadingOrder.h"

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace ferrick::app::ReadingOrder {

namespace {

void walk(QWidget *widget, QList<QWidget *> &stops);

void walk(QLayout *layout, QList<QWidget *> &stops)
{
    if (!layout)
        return;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            walk(widget, stops);
        else if (QLayout *inner = item->layout())
            walk(inner, stops);
    }
}

void walk(QWidget *widget, QList<QWidget *> &stops)
{
    if ((widget->focusPolicy() & Qt::TabFocus) && !stops.contains(widget))
        stops.append(widget);
    if (auto *scroll = qobject_cast<QScrollArea *>(widget)) {
        if (QWidget *page = scroll->widget())
            walk(page, stops);
        return;
    }
    walk(widget->layout(), stops);
}

} // namespace

QList<QWidget *> tabStops(QWidget *root)
{
    QList<QWidget *> stops;
    if (root)
        walk(root->layout(), stops);
    return stops;
}

void chain(QWidget *root)
{
    const QList<QWidget *> stops = tabStops(root);
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace ferrick::app::ReadingOrder
