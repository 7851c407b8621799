/*
 * Works out where the status menu can be reached and words that place for two uses, a short
 * direction and a full sentence. The tray wins whenever it shows the icon; the hub's surface
 * counts only without it.
 */
#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"

namespace ferrick::app {

StatusMenuPlace statusMenuPlace(bool trayIconShown, core::HubSurfaceID surface, hub::BubbleForm form)
{
    if (trayIconShown)
        return StatusMenuPlace::Tray;
    // The bubble form matters only on the floating island: any other surface gives Notch even when
    // `form` is Button.
    if (surface != core::HubSurfaceID::FloatingIsland)
        return StatusMenuPlace::Notch;
    return form == hub::BubbleForm::Button ? StatusMenuPlace::RoundButton : StatusMenuPlace::EdgeTab;
}

QString statusMenuDirections(StatusMenuPlace place)
{
    switch (place) {
    case StatusMenuPlace::Tray:
        return QStringLiteral("see tray menu");
    case StatusMenuPlace::Notch:
        return QStringLiteral("right-click the notch");
    case StatusMenuPlace::EdgeTab:
        return QStringLiteral("right-click the edge tab");
    case StatusMenuPlace::RoundButton:
        return QStringLiteral("right-click the round button");
    }
    // Reached only by a value outside the enumerators, as each of the four returns above.
    return {};
}

QString statusMenuWhereabouts(StatusMenuPlace place)
{
    switch (place) {
    case StatusMenuPlace::Tray:
        return QStringLiteral("Find Ondrel in the menu bar under \u25C8.");
    case StatusMenuPlace::Notch:
        return QStringLiteral("Right-click the notch for Ondrel\u2019s menu.");
    case StatusMenuPlace::EdgeTab:
        return QStringLiteral("Right-click the edge tab for Ondrel\u2019s menu.");
    case StatusMenuPlace::RoundButton:
        return QStringLiteral("Right-click the round button for Ondrel\u2019s menu.");
    }
    return {};
}

} // namespace ferrick::app
