/*
 * Turns the screen service's display list into the plain ids and hardware identities that the
 * selection rules work on. Each lookup asks the service afresh, so its answer holds only until the
 * displays change.
 */
#include "FerrickHub/ScreenIdentification.h"

namespace ferrick::hub::ScreenIdentification {

int screenID(const platform::ScreenInfo &screen)
{
    return int(screen.displayNumber);
}

QList<ConnectedScreen> connectedScreens(const platform::ScreenService &screens)
{
    QList<ConnectedScreen> result;
    for (const platform::ScreenInfo &screen : screens.screens())
        result.append({screenID(screen), DisplayIdentity{screen.vendor, screen.model, screen.serial, screen.name}});
    return result;
}

std::optional<platform::ScreenInfo> resolvedScreen(const platform::ScreenService &screens, int id)
{
    // Ids are compared through screenID, the same conversion that connectedScreens uses, so an id
    // from that list finds its display here.
    for (const platform::ScreenInfo &screen : screens.screens()) {
        if (screenID(screen) == id)
            return screen;
    }
    return std::nullopt;
}

std::optional<int> mainScreenID(const platform::ScreenService &screens)
{
    if (const std::optional<platform::ScreenInfo> main = screens.mainScreen())
        return screenID(*main);
    return std::nullopt;
}

} // namespace ferrick::hub::ScreenIdentification
