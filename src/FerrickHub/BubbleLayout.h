#pragma once

#include "FerrickHub/BubbleAnchor.h"

#include "FerrickCoreTypes/Geometry.h"

namespace ferrick::hub {

/// The sizes and insets with which the bubble places its orb (40 points, 16
/// from the edge), its glance pill and its panel (at most 680 x 480, 8 from
/// the visible frame's top and bottom).
struct BubbleLayout {
    core::Rect visibleFrame;
    BubbleAnchor anchor;

    static constexpr double orbSize = 40;
    static constexpr double edgeInset = 16;

    core::Rect orbFrame() const;
    core::Rect panelFrame() const;
    core::Rect glance(double textWidth) const;

    friend bool operator==(const BubbleLayout &, const BubbleLayout &) = default;
};

} // namespace ferrick::hub
