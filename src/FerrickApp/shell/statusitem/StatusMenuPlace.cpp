#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"

namespace ferrick::app {

StatusMenuPlace statusMenuPlace(bool trayIconShown, core::HubSurfaceID surface, hub::BubbleForm form)
{
    if (trayIconShown)
        return StatusMenuPlace::Tray;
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
    return {};
}

} // namespace ferrick::app
