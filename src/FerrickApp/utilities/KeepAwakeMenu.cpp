/*
 * Turns the controller's request and session into check marks and a state line, and turns a click
 * back into a request. The constructor builds the actions once; refresh() later recomputes their
 * checks and texts from the controller, so the menu keeps no session state of its own. The
 * controller is held by reference and must outlive the menu.
 */
#include "FerrickApp/utilities/KeepAwakeMenu.h"

#include "FerrickAwake/KeepAwakeChoice.h"
#include "FerrickAwake/KeepAwakePresentation.h"

#include <QAction>
#include <QMenu>

namespace ferrick::app {

using awake::KeepAwakeChoice;

KeepAwakeMenu::KeepAwakeMenu(awake::KeepAwakeController &controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_submenu(std::make_unique<QMenu>())
{
    m_submenu->setTitle(title);
    m_submenu->setObjectName(QStringLiteral("keepAwakeMenu"));
    // This action belongs to the submenu, so it is valid as long as m_submenu lives.
    m_item = m_submenu->menuAction();
    m_item->setObjectName(QStringLiteral("keepAwake"));
    m_item->setCheckable(true);
    // A menu item has no subtitle here: the state line leads the submenu.
    m_state = m_submenu->addAction(QString());
    m_state->setEnabled(false);
    m_submenu->addSeparator();
    for (KeepAwakeChoice choice : awake::KeepAwakeChoices::all) {
        if (choice == KeepAwakeChoice::Minutes30 || choice == KeepAwakeChoice::WhileAgentsWork)
            m_submenu->addSeparator();
        QAction *action = m_submenu->addAction(awake::KeepAwakeChoices::menuTitle(choice));
        action->setCheckable(true);
        // The stored number marks an action as a choice; refresh() skips the state line because it
        // has no data.
        action->setData(int(choice));
        connect(action, &QAction::triggered, this, [this, choice] {
            awake::KeepAwakeChoices::apply(choice, m_controller);
            // Qt has already flipped the clicked action's check, so this sets the marks to match
            // the controller again, even when the running choice was clicked.
            refresh();
        });
    }
    connect(m_submenu.get(), &QMenu::aboutToShow, this, &KeepAwakeMenu::refresh);
    refresh();
}

KeepAwakeMenu::~KeepAwakeMenu() = default;

void KeepAwakeMenu::refresh()
{
    const KeepAwakeChoice current = awake::KeepAwakeChoices::fromRequest(m_controller.request());
    for (QAction *action : m_submenu->actions()) {
        if (action->isSeparator() || !action->data().isValid())
            continue;
        action->setChecked(KeepAwakeChoice(action->data().toInt()) == current);
    }
    m_item->setChecked(!m_controller.session().isOff());
    const QString line = awake::KeepAwakePresentation::stateLine(m_controller.session(), m_controller.isHolding(),
                                                                 m_controller.lastStop(),
                                                                 m_controller.secondsRemaining());
    m_state->setText(line);
    m_item->setToolTip(line);
    m_item->setStatusTip(line);
}

} // namespace ferrick::app
