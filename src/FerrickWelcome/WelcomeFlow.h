#pragma once

#include "FerrickHub/HubModule.h"

#include <vector>

namespace ferrick::welcome {

/// The welcome's pages as stored step numbers. They are written to the
/// defaults ("permissions.welcomeStep") and must never be renumbered; 1 and 2
/// were pages of an earlier welcome and resume forward.
namespace WelcomeStep {
inline constexpr int intro = 0;
inline constexpr int retiredFirst = 1;
inline constexpr int retiredSecond = 2;
inline constexpr int modules = 3;
inline constexpr int setup = 4;
inline constexpr int hubProbe = 5;
inline constexpr int dictationProbe = 6;
inline constexpr int clipboardProbe = 7;
inline constexpr int switcherProbe = 8;
inline constexpr int dockPreviewsProbe = 9;
inline constexpr int notesProbe = 10;
inline constexpr int also = 11;
inline constexpr int done = 12;
} // namespace WelcomeStep

/// The road through the welcome for a set of enabled modules, and where a
/// stored step resumes on it. Pure; every caller recomputes the road from the
/// current modules, so switching modules during the welcome changes it at once.
namespace WelcomeFlow {

/// Every step a road can hold, in road order (the retired steps are not in it).
const std::vector<int> &screenOrder();
/// The try-it steps, 5 to 10.
const std::vector<int> &probes();
bool isProbe(int step);
/// Modules without a try-it page of their own: focus, media, audio, shelf, keyboard.
const hub::HubModuleSet &alsoModules();

/// The modules that exist in this build minus those switched off.
hub::HubModuleSet enabledModules(const hub::HubModuleSet &present, const hub::HubModuleSet &off);

/// The ordered steps for `enabled`: starts 0, 3, always holds 5, ends with 12;
/// 8 and 9 come together.
std::vector<int> road(const hub::HubModuleSet &enabled);

/// The step to show for a stored `step` on `road`: the step itself when on the
/// road; a retired step opens setup (or the introduction without it); an
/// unknown value opens the introduction; a page that left the road moves
/// forward to the next one still on it, else to the last page.
int resume(int step, const std::vector<int> &road);

} // namespace WelcomeFlow

} // namespace ferrick::welcome
