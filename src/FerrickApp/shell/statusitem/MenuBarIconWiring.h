#pragma once

#include <functional>
#include "FerrickCore/MenuBarIconSettings.h"

namespace ferrick::app {

/// Connects the menu-bar icon setting to whatever shows or hides the status item.
namespace MenuBarIconWiring {

/// Calls `apply` with the current visibility at once, so a stored "hidden"
/// holds from launch, and again with the new visibility after every change.
/// Replaces the settings' onChanged; the handler lives inside `settings`, so it
/// never outlives them.
void wire(core::MenuBarIconSettings &settings, std::function<void(bool visible)> apply);

} // namespace MenuBarIconWiring
} // namespace ferrick::app
