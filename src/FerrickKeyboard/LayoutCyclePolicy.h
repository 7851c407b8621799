#pragma once

#include "Platform/KeyboardLayouts.h"

#include <optional>
#include <vector>

/// Which layout the cycle goes to next.
namespace ferrick::keyboard::LayoutCyclePolicy {

/// The layout after the one with `currentID` (the first after the last); the
/// first when none has it; none for fewer than two layouts.
std::optional<platform::KeyboardLayout> next(const QString &currentID, const std::vector<platform::KeyboardLayout> &layouts);

} // namespace ferrick::keyboard::LayoutCyclePolicy
