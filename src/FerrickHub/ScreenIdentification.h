#pragma once

#include "FerrickHub/ScreenSelection.h"

#include "Platform/ScreenService.h"

#include <optional>

namespace ferrick::hub {

/// The live display list seen through display numbers and identities. Keeps
/// no state; main thread only.
namespace ScreenIdentification {

/// The number of a display (the RandR output id), as the selection rules use it.
int screenID(const platform::ScreenInfo &screen);
/// Every connected display, in the service's order, with its identity.
QList<ConnectedScreen> connectedScreens(const platform::ScreenService &screens);
/// The first display whose number is `id`; none when it is not connected.
std::optional<platform::ScreenInfo> resolvedScreen(const platform::ScreenService &screens, int id);
/// The number of the main display; none without a display.
std::optional<int> mainScreenID(const platform::ScreenService &screens);

} // namespace ScreenIdentification

} // namespace ferrick::hub
