#pragma once

namespace ferrick::design {

/// The heights of the fade bands to show at the top and bottom edge (0: none).
struct ScrollEdgeFadeState {
    double top = 0;
    double bottom = 0;
    static constexpr ScrollEdgeFadeState none() { return {0, 0}; }
    bool operator==(const ScrollEdgeFadeState &) const = default;
};

/// When a scrolling page fades at its edges.
namespace ScrollEdgeFade {

inline constexpr double topHeight = 16;
inline constexpr double bottomHeight = 24;

/// Nothing when the content overflows by at most one point; else a top band
/// once scrolled more than a point and a bottom band while more than a point remains.
ScrollEdgeFadeState state(double offset, double containerHeight, double contentHeight);
/// The same from scroll geometry: content insets, the offset's vertical
/// component, the container and content heights, discounting `endInset` of end air.
ScrollEdgeFadeState state(double insetTop, double insetBottom, double offsetY, double containerHeight,
                          double contentHeight, double endInset);

} // namespace ScrollEdgeFade
} // namespace ferrick::design
