#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QMenu;
class QWidget;

namespace ferrick::hub {

/// The standard Edit menu of the hub windows. The application has no visible
/// menu bar, so without it the editing shortcuts would not reach the text
/// fields of a panel. Each item sends its action to the focused widget, or to
/// the nearest of its parents that can perform it. Ctrl stands for Command
/// inside our windows.
namespace StandardEditMenu {

/// What an item asks of the focused widget: the slot of that name.
enum class Action { Undo, Redo, Cut, Copy, Paste, SelectAll };

struct Item {
    QString title;
    /// The key equivalent, a lower-case letter.
    QString key;
    Qt::KeyboardModifiers modifiers;
    Action action;

    QKeySequence shortcut() const;
    bool operator==(const Item &) const = default;
};

/// Undo, Redo, Cut, Copy, Paste and Select All, in menu order.
const QList<Item> &items();

/// The slot an action calls ("undo", "selectAll", …).
const char *slotName(Action action);

/// Sends `action` to the application's focused widget or the nearest parent
/// that has its slot. False when no widget has focus or none can perform it.
bool sendToFocusedWidget(Action action);

/// A new menu titled "Edit" with one action per item, owned by `parent`.
QMenu *make(QWidget *parent = nullptr);

/// Gives `window` the Edit menu, its shortcuts active while the window is the
/// active one, and returns that menu. A window that has it already keeps it
/// unchanged (the same menu is returned; nothing is added).
QMenu *install(QWidget &window);

} // namespace StandardEditMenu

} // namespace ferrick::hub
