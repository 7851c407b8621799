#pragma once

#include "FerrickChassisTap/ChassisTapEvent.h"

#include <optional>

namespace ferrick::chassistap {

/// What a knock on the casing does.
enum class ChassisTapAction { ToggleHub };

namespace ChassisTapActionPolicy {
/// A group of exactly two knocks, on either side, toggles the hub; anything else does nothing.
inline std::optional<ChassisTapAction> action(const ChassisTapEvent &event)
{
    if (event.tapCount == 2)
        return ChassisTapAction::ToggleHub;
    return std::nullopt;
}
} // namespace ChassisTapActionPolicy

} // namespace ferrick::chassistap
