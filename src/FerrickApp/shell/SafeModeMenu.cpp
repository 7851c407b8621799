/*
 * Turns the two door flags into the safe-mode menu in two steps. entries() lists notes, separators
 * and doors as plain data in display order, and makeMenu() walks that list and creates the
 * matching menu items. The safe-mode window is built from the same list, so a change to the notes
 * or their order in entries() reaches both.
 */
#include "FerrickApp/shell/SafeModeMenu.h"

#include "FerrickCore/LaunchGuardPolicy.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace ferrick::app::SafeModeMenu {

QString title()
{
    return QStringLiteral("Safe mode \u2014 modules are off");
}

QString reason()
{
    return QStringLiteral("Ondrel closed %1 times in a row within %2 s of starting")
        .arg(core::LaunchGuardPolicy::shortRunsBeforeSafeMode)
        .arg(qint64(core::LaunchGuardPolicy::shortRunSeconds));
}

QList<Entry> entries(bool updates, bool feedback)
{
    QList<Entry> list{
        Note{title()},
        Note{reason()},
        Note{QStringLiteral("Quit, then open Ondrel again to start normally")},
        Separator{},
    };
    if (updates)
        list.append(DoorEntry{Door::CheckForUpdates});
    if (feedback)
        list.append(DoorEntry{Door::SendFeedback});
    // Added only with a door above it, so two separators never meet: updates alone give three
    // notes, separator, update, separator and Quit, 7 entries; no door gives 5.
    if (updates || feedback)
        list.append(Separator{});
    list.append(DoorEntry{Door::Quit});
    return list;
}

std::unique_ptr<QMenu> makeMenu(const Actions &actions, bool updates, bool feedback)
{
    auto menu = std::make_unique<QMenu>();
    for (const Entry &entry : entries(updates, feedback)) {
        if (const auto *note = std::get_if<Note>(&entry)) {
            menu->addAction(note->text)->setEnabled(false);
        } else if (std::holds_alternative<Separator>(entry)) {
            menu->addSeparator();
        } else {
            const Door door = std::get<DoorEntry>(entry).door;
            // Each Door needs a case below that sets this, or connect() gets a null sender.
            QAction *action = nullptr;
            std::function<void()> handler;
            switch (door) {
            case Door::CheckForUpdates:
                action = menu->addAction(QStringLiteral("Check for Updates\u2026"));
                handler = actions.checkForUpdates;
                break;
            case Door::SendFeedback:
                action = menu->addAction(QStringLiteral("Send Feedback\u2026"));
                handler = actions.sendFeedback;
                break;
            case Door::Quit:
                action = menu->addAction(QStringLiteral("Quit Ondrel"));
                action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
                handler = actions.quit;
                break;
            }
            // The handler is captured by value, so the menu stays usable after the caller's
            // actions are gone.
            QObject::connect(action, &QAction::triggered, menu.get(), [handler] {
                if (handler)
                    handler();
            });
        }
    }
    return menu;
}

} // namespace ferrick::app::SafeModeMenu
