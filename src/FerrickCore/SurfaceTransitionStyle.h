#pragma once

namespace ferrick::core {

/// Whether a surface animates its frame changes.
enum class SurfaceTransitionStyle {
    Animated,
    Instant,
};

} // namespace ferrick::core
