#pragma once

#include "FerrickCoreTypes/Geometry.h"

#include <optional>

namespace ferrick::permissions {

/// What the welcome window's placer knows about places (top-left points).
struct WelcomeWindowMemory {
    /// Where the person moved the window; remembered and stored.
    std::optional<core::Point> personsPlace;
    /// Where the window was after the placer's last placement; a window found
    /// elsewhere was moved by the person.
    std::optional<core::Point> hostReference;

    friend bool operator==(const WelcomeWindowMemory &, const WelcomeWindowMemory &) = default;
};

} // namespace ferrick::permissions
