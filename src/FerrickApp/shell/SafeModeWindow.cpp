/*
 * Shows the safe-mode entries as a plain window: notes become labels stacked from the top, doors
 * become buttons in one row beneath. The constructor walks the list once and fills both layouts.
 * It keeps its own copy of the quit action because closeEvent() needs it after the constructor has
 * returned.
 */
#include "FerrickApp/shell/SafeModeWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ferrick::app {

SafeModeWindow::SafeModeWindow(const SafeModeMenu::Actions &actions, bool updates, bool feedback, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_quit(actions.quit)
{
    setWindowTitle(QStringLiteral("Ondrel"));
    // The title bar shows only the program's name, so the accessible name is what says safe mode.
    setAccessibleName(SafeModeMenu::title());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    // This row has no parent until addLayout() below, which also makes the window the owner of its
    // buttons. The stretch comes first and pushes them to the far end.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    bool first = true;
    for (const SafeModeMenu::Entry &entry : SafeModeMenu::entries(updates, feedback)) {
        if (const auto *note = std::get_if<SafeModeMenu::Note>(&entry)) {
            auto *label = new QLabel(note->text);
            label->setWordWrap(true);
            if (first) {
                // The first note says what this is: it reads as the heading.
                QFont font = label->font();
                font.setBold(true);
                label->setFont(font);
                first = false;
            }
            column->addWidget(label);
            continue;
        }
        const auto *door = std::get_if<SafeModeMenu::DoorEntry>(&entry);
        // Separators get no widget here; the spacing between the two layouts divides notes from
        // buttons.
        if (!door)
            continue;
        QString title;
        std::function<void()> handler;
        switch (door->door) {
        case SafeModeMenu::Door::CheckForUpdates:
            title = QStringLiteral("Check for Updates\u2026");
            handler = actions.checkForUpdates;
            break;
        case SafeModeMenu::Door::SendFeedback:
            title = QStringLiteral("Send Feedback\u2026");
            handler = actions.sendFeedback;
            break;
        case SafeModeMenu::Door::Quit:
            title = QStringLiteral("Quit Ondrel");
            handler = actions.quit;
            break;
        }
        auto *button = new QPushButton(title);
        button->setAutoDefault(door->door == SafeModeMenu::Door::Quit);
        button->setDefault(door->door == SafeModeMenu::Door::Quit);
        // Copies the handler, since actions is only a reference to the caller's object.
        connect(button, &QPushButton::clicked, this, [handler] {
            if (handler)
                handler();
        });
        buttons->addWidget(button);
    }
    column->addSpacing(8);
    column->addLayout(buttons);
    setMinimumWidth(420);
}

SafeModeWindow::~SafeModeWindow() = default;

void SafeModeWindow::closeEvent(QCloseEvent *event)
{
    // The window is safe mode's only door here: closing it leaves safe mode.
    event->accept();
    // The same action as the Quit button's; if it is empty, the window just closes.
    if (m_quit)
        m_quit();
}

} // namespace ferrick::app
