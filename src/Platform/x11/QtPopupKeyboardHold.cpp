/*
 * Keeps a keyboard hold while a popup window is open, by filtering the application's show and hide
 * events. A show sets the hold at once. A hide only queues settle(), which decides from Qt's state
 * once the event loop runs again.
 */
#include "Platform/x11/QtPopupKeyboardHold.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ferrick::platform {

QtPopupKeyboardHold::QtPopupKeyboardHold(OwnKeyboardHolds &holds)
    : m_hold(holds)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QtPopupKeyboardHold::~QtPopupKeyboardHold()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool QtPopupKeyboardHold::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !widget->isWindow() || widget->windowType() != Qt::Popup)
        return false;
    if (type == QEvent::Show) {
        // Held from before the popup takes the keyboard.
        m_hold.set(true);
    } else if (!m_settlePending) {
        // The popup leaves the application's popup stack after its hide event.
        m_settlePending = true;
        QTimer::singleShot(0, this, [this] { settle(); });
    }
    // The event is only observed, so the popup still receives it.
    return false;
}

void QtPopupKeyboardHold::settle()
{
    m_settlePending = false;
    // Queried afresh, not just cleared: when a submenu closes, its parent menu is still the active
    // popup and the hold stays.
    m_hold.set(QApplication::activePopupWidget() != nullptr || QWidget::keyboardGrabber() != nullptr);
}

} // namespace ferrick::platform
