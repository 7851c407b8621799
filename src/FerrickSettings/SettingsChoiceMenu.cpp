/*
 * Hooks a chip menu's aboutToShow so that its checked entry becomes the active one; the overload
 * for a settings choice forwards that choice's chip.
 */
#include "FerrickSettings/SettingsChoiceMenu.h"

#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSSettingsChoice.h"

#include <QAction>
#include <QMenu>

namespace ferrick::settings {

void SettingsChoiceMenu::opensOnCurrentChoice(design::DSMenuChip *chip)
{
    QMenu *menu = chip->menu();
    // As the list is about to show, after the page filled it.
    QObject::connect(menu, &QMenu::aboutToShow, chip, [menu] {
        // The first checked entry that is also enabled and visible wins; with none, the menu's
        // active action is left alone.
        for (QAction *action : menu->actions()) {
            if (action->isCheckable() && action->isChecked() && action->isEnabled() && action->isVisible()) {
                menu->setActiveAction(action);
                return;
            }
        }
    });
}

void SettingsChoiceMenu::opensOnCurrentChoice(design::DSSettingsChoice *choice)
{
    opensOnCurrentChoice(choice->chip());
}

} // namespace ferrick::settings
