#pragma once

#include "FerrickDock/SwitcherWindow.h"

#include <vector>

namespace ferrick::dock {

/// The order the switcher shows: on-screen windows front to back, then
/// windows off screen by how recently their application was active, then
/// windows of hidden applications.
namespace SwitcherOrder {
/// A stable sort of `windows` (on-screen ones given front to back) with the
/// process ids of `activationOrder`, most recent first.
std::vector<SwitcherWindow> arrange(std::vector<SwitcherWindow> windows, const std::vector<std::int32_t> &activationOrder);
}

} // namespace ferrick::dock
