#pragma once

#include "FerrickHub/SideNotchModel.h"

#include "FerrickCoreTypes/Geometry.h"

#include <optional>

namespace ferrick::hub {

/// How often the side notch asks where the pointer is. X11 has no stream of
/// pointer positions for the whole screen: core motion events go only to the
/// window under the pointer (or one that grabbed it), and raw input events
/// carry device motion, not positions, at the device's rate. The side notch
/// needs positions just outside its window (its hover area is larger than
/// the tab, and the strip lets clicks through beside its cells), so it polls
/// while that can matter: at rest and in the strip, quickly near the tab and
/// slowly far from it (entering the window reports at once); never while the
/// panel is open or a drag runs (the drag's own events carry the pointer).
namespace SideNotchPointerWatch {

inline constexpr double nearSeconds = 1.0 / 30;
inline constexpr double farSeconds = 0.25;
/// Within this distance of the tab the pointer may reach it before a slow poll.
inline constexpr double nearDistance = 120;

/// The delay until the next poll; none when no poll is needed.
std::optional<double> pollInterval(SideNotchModel::Phase phase, std::optional<core::Point> pointer,
                                   const core::Rect &tab);

} // namespace SideNotchPointerWatch

} // namespace ferrick::hub
