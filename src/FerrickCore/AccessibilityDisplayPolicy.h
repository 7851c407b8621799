#pragma once

#include "FerrickCore/SurfaceFillStyle.h"
#include "FerrickCore/SurfaceTransitionStyle.h"

namespace ferrick::core {

/// The style a surface uses for each accessibility display setting.
namespace AccessibilityDisplayPolicy {

/// Instant exactly when Reduce Motion is on.
constexpr SurfaceTransitionStyle transitionStyle(bool reduceMotion)
{
    return reduceMotion ? SurfaceTransitionStyle::Instant : SurfaceTransitionStyle::Animated;
}

/// Solid exactly when Reduce Transparency is on.
constexpr SurfaceFillStyle fillStyle(bool reduceTransparency)
{
    return reduceTransparency ? SurfaceFillStyle::Solid : SurfaceFillStyle::Glass;
}

} // namespace AccessibilityDisplayPolicy

} // namespace ferrick::core
