#pragma once

namespace ferrick::core {

/// Whether a surface is translucent glass or a solid fill.
enum class SurfaceFillStyle {
    Glass,
    Solid,
};

} // namespace ferrick::core
