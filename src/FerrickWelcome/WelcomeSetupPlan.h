#pragma once

#include "FerrickHub/HubModule.h"
#include "FerrickWelcome/WelcomeSetupRow.h"

#include <vector>

namespace ferrick::welcome {

/// Which setup rows a set of enabled modules needs.
namespace WelcomeSetupPlan {

/// Modules that need the Accessibility grant: dictation, clipboard, notes, keyboard, previews.
const hub::HubModuleSet &accessibilityModules();

/// An ordered sub-list of accessibility, microphone, speech model, screen
/// recording. Never lists calendar. Empty: the setup step leaves the road.
std::vector<WelcomeSetupRow> rows(const hub::HubModuleSet &enabled);

} // namespace WelcomeSetupPlan

} // namespace ferrick::welcome
