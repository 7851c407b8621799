/*
 * Sends the usual editing commands to whichever widget has focus, and binds them to key shortcuts.
 * items() is the single table: make() turns each row into a menu action whose trigger calls
 * sendToFocusedWidget(), which looks up the slot by name through Qt's meta-object system.
 * install() hangs one such menu on a window and finds it again by object name on later calls.
 */
#include "FerrickHub/StandardEditMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

namespace ferrick::hub::StandardEditMenu {
namespace {

const QString menuObjectName = QStringLiteral("StandardEditMenu");

// The slot's signature as QMetaObject::indexOfMethod expects it.
QByteArray signatureOf(Action action)
{
    return QByteArray(slotName(action)) + "()";
}

} // namespace

QKeySequence Item::shortcut() const
{
    // Relies on Qt numbering Key_A to Key_Z in sequence: 'z' is 25 past 'a', giving Key_Z. The key
    // must hold a letter from a to z; an empty string has no at(0).
    const QKeyCombination combination(modifiers, Qt::Key(Qt::Key_A + (key.at(0).toLower().unicode() - u'a')));
    return QKeySequence(combination);
}

const QList<Item> &items()
{
    static const QList<Item> all{
        {QStringLiteral("Undo"), QStringLiteral("z"), Qt::ControlModifier, Action::Undo},
        {QStringLiteral("Redo"), QStringLiteral("z"), Qt::ShiftModifier | Qt::ControlModifier, Action::Redo},
        {QStringLiteral("Cut"), QStringLiteral("x"), Qt::ControlModifier, Action::Cut},
        {QStringLiteral("Copy"), QStringLiteral("c"), Qt::ControlModifier, Action::Copy},
        {QStringLiteral("Paste"), QStringLiteral("v"), Qt::ControlModifier, Action::Paste},
        {QStringLiteral("Select All"), QStringLiteral("a"), Qt::ControlModifier, Action::SelectAll},
    };
    return all;
}

const char *slotName(Action action)
{
    switch (action) {
    case Action::Undo:
        return "undo";
    case Action::Redo:
        return "redo";
    case Action::Cut:
        return "cut";
    case Action::Copy:
        return "copy";
    case Action::Paste:
        return "paste";
    case Action::SelectAll:
        return "selectAll";
    }
    return "";
}

bool sendToFocusedWidget(Action action)
{
    const QByteArray signature = signatureOf(action);
    // Like a responder chain: the focused widget first, then its parents.
    for (QWidget *widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        // The lookup covers inherited methods too, so a subclass of a text field qualifies. The
        // first match ends the search, even if the call then reports failure.
        if (widget->metaObject()->indexOfMethod(signature.constData()) >= 0)
            return QMetaObject::invokeMethod(widget, slotName(action), Qt::DirectConnection);
        // Stops at the window's edge, so a dialog does not pass the command on to the window that
        // owns it.
        if (widget->isWindow())
            break;
    }
    return false;
}

QMenu *make(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Edit"), parent);
    for (const Item &item : items()) {
        QAction *action = menu->addAction(item.title);
        action->setShortcut(item.shortcut());
        const Action what = item.action;
        // The menu is the context object, so the connection ends with it.
        QObject::connect(action, &QAction::triggered, menu, [what] { sendToFocusedWidget(what); });
    }
    return menu;
}

QMenu *install(QWidget &window)
{
    if (auto *existing = window.findChild<QMenu *>(menuObjectName, Qt::FindDirectChildrenOnly))
        return existing;
    QMenu *menu = make(&window);
    menu->setObjectName(menuObjectName);
    // The menu itself never shows; the window carries its actions so that the
    // shortcuts work while the window is active.
    for (QAction *action : menu->actions())
        action->setShortcutContext(Qt::WindowShortcut);
    window.addActions(menu->actions());
    return menu;
}

} // namespace ferrick::hub::StandardEditMenu
