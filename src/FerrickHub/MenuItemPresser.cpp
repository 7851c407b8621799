/*
 * Guards each press with a fresh read, since the stored entry may be out of date.
 */
#include "FerrickHub/MenuItemPresser.h"

#include "Platform/MenuAXSource.h"

namespace ferrick::hub {

MenuPressOutcome MenuItemPresser::press(const MenuItemEntry &entry, platform::MenuAXSource &source)
{
    const std::optional<platform::MenuNodeAttributes> now = source.read(entry.node, readTimeout);
    if (!now)
        return MenuPressOutcome::Failed;
    // Checked first, so a renamed and disabled item gives TitleChanged, not Disabled.
    if (now->title != entry.title)
        return MenuPressOutcome::TitleChanged;
    if (!now->isEnabled)
        return MenuPressOutcome::Disabled;
    return source.press(entry.node) ? MenuPressOutcome::Pressed : MenuPressOutcome::Failed;
}

} // namespace ferrick::hub
