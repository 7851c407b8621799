/*
 * An event filter adds Return and keypad Enter to what a button already does and notes how it got
 * the focus. The filter is the button's child and is deleted with it, and a dynamic property on
 * the button marks it as set up.
 */
#include "FerrickDesign/DSKeyboardReach.h"

#include "FerrickDesign/DSKit.h"

#include <QAbstractButton>
#include <QFocusEvent>
#include <QKeyEvent>

namespace ferrick::design {

namespace {

/// Presses its button on Return and notes how the focus came.
class ReturnPresses final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A button being destroyed is no longer one when its last events come.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button)
            return false;
        if (event->type() == QEvent::FocusIn) {
            DSKit::noteFocusIn(button, static_cast<QFocusEvent *>(event));
            // Only observed: the button still handles its own focus event.
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Keys with modifiers, other keys and a disabled button's keys go on to their usual
        // handling.
        if (!plain || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !button->isEnabled())
            return false;
        key->accept();
        // A held key clicks once, but its repeats are still consumed so they do not travel
        // further.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

void DSKeyboardReach::makeReachable(QAbstractButton *button)
{
    // Repeated calls end here, so a button gets one filter.
    if (button->property("dsKeyboardReach").toBool())
        return;
    button->setProperty("dsKeyboardReach", true);
    if (!(button->focusPolicy() & Qt::TabFocus))
        button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(new ReturnPresses(button));
}

} // namespace ferrick::design
