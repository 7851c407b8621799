#pragma once

#include <chrono>
#include <functional>

namespace ferrick::app {

/// Lets the windows shown so far reach the screen before more work runs on the
/// main thread: a window shown with Qt maps, paints and moves only while the
/// event loop turns. Turns it, leaving input and socket notifiers for later,
/// until `arrived` holds (checked at once and then every frame) or `bound` has
/// passed.
void presentShownWindows(std::chrono::milliseconds bound, const std::function<bool()> &arrived);

} // namespace ferrick::app
