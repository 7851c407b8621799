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

} // namespace ferrick::app
