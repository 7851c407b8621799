#pragma once

#include "FerrickCore/HubSurfaceID.h"
#include "FerrickHub/BubbleForm.h"

#include <QString>

namespace ferrick::app {

/// Where a person finds the status menu: the tray icon's menu, or, where no
/// tray shows the icon, the secondary click on the hub's surface.
enum class StatusMenuPlace { Tray, Notch, EdgeTab, RoundButton };

/// The place for a tray icon shown or not (no tray host, or the person hid
/// the icon) and the hub's surface and bubble form.
StatusMenuPlace statusMenuPlace(bool trayIconShown, core::HubSurfaceID surface, hub::BubbleForm form);

/// How a short notice sends the person there: "see tray menu", "right-click the notch", …
QString statusMenuDirections(StatusMenuPlace place);

/// Where the welcome's last page tells the person to find Ondrel again: the
/// status item under its seal where a tray shows it, else the right-click
/// menu of the hub's surface.
QString statusMenuWhereabouts(StatusMenuPlace place);

} // namespace ferrick::app
