#pragma once

#include "FerrickHub/BubbleAnchor.h"

#include "FerrickCoreTypes/Geometry.h"

namespace ferrick::hub {

/// Where on the screen edge a rectangle of the side notch sits for an anchor:
/// touching the side of the display, centred on the height the round button
/// would have, kept 8 points inside the visible frame's top and bottom.
struct SideNotchLayout {
    core::Rect visibleFrame;
    core::Rect screenFrame;
    BubbleAnchor anchor;

    // Standard sizes (depth x length).
    static constexpr double tabDepth = 26, tabLength = 92;
    static constexpr double stripDepth = 44;
    static constexpr double panelDepth = 680, panelLength = 524;
    /// The strip's length for `cells` cells (one to five; fewer counts as one).
    static double stripLength(int cells);

    core::Rect frame(double depth, double length) const;

    friend bool operator==(const SideNotchLayout &, const SideNotchLayout &) = default;
};

} // namespace ferrick::hub
