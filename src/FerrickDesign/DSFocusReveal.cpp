#include "FerrickDesign/DSFocusReveal.h"

#include "FerrickDesign/DSScrollEdgeFade.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ferrick::design {

namespace {

constexpr int plainMargin = 4;

/// Whether a focus that came this way asks for the control to be shown: not
/// one the pointer gave (the person clicked where it is), nor the focus coming
/// back as a menu closes or the window returns (it stays where it was).
bool revealsFor(Qt::FocusReason reason)
{
    return reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

/// The rectangle of `widget` to show, in the coordinates of `content`: its
/// text cursor where it has one, else the whole widget.
QRect focusRect(QWidget *widget, QWidget *content)
{
    if (widget->testAttribute(Qt::WA_InputMethodEnabled)) {
        const QRect cursor = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect plain = widget->QWidget::inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (cursor != plain && cursor.isValid())
            return QRect(widget->mapTo(content, cursor.topLeft()), cursor.size());
    }
    return QRect(widget->mapTo(content, QPoint(0, 0)), widget->size());
}

/// The scroll bar value that shows [start, end) (margins included) in a view
/// of `room`, moving as little as it must from `value`.
int scrolledTo(int value, int start, int end, int room)
{
    if (end - start > room || start < value)
        return start;
    if (end > value + room)
        return end - room;
    return value;
}

class FocusWatcher final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        if (!revealsFor(static_cast<QFocusEvent *>(event)->reason()))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        DSFocusReveal::reveal(widget);
        // A control given the focus as it is made is placed when its layout
        // runs: show it again once that is done.
        QMetaObject::invokeMethod(
            this,
            [widget = QPointer<QWidget>(widget)] {
                if (widget && widget->hasFocus())
                    DSFocusReveal::reveal(widget);
            },
            Qt::QueuedConnection);
        return false;
    }
};

} // namespace

void DSFocusReveal::install()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new FocusWatcher(QCoreApplication::instance()));
}

QMargins DSFocusReveal::margins(const QScrollArea *area)
{
    if (area->findChild<DSScrollEdgeFadeModifier *>(QString(), Qt::FindDirectChildrenOnly))
        return {plainMargin, int(std::ceil(ScrollEdgeFade::topHeight)), plainMargin,
                int(std::ceil(ScrollEdgeFade::bottomHeight))};
    return {plainMargin, plainMargin, plainMargin, plainMargin};
}

void DSFocusReveal::reveal(QWidget *widget)
{
    if (!widget)
        return;
    for (QWidget *ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(ancestor);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        const QRect shown = focusRect(widget, area->widget());
        const QMargins m = margins(area);
        const QSize room = area->viewport()->size();
        QScrollBar *vertical = area->verticalScrollBar();
        vertical->setValue(scrolledTo(vertical->value(), shown.top() - m.top(), shown.top() + shown.height() + m.bottom(),
                                      room.height()));
        QScrollBar *horizontal = area->horizontalScrollBar();
        horizontal->setValue(scrolledTo(horizontal->value(), shown.left() - m.left(),
                                        shown.left() + shown.width() + m.right(), room.width()));
    }
}

} // namespace ferrick::design
