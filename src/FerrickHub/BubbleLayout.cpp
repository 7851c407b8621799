/*
 * Feeds the bubble's fixed sizes and insets into `BubbleGeometry`. Each call computes its frame
 * afresh from the two fields, and the panel's from a new orb frame, so nothing needs refreshing
 * after a field changes.
 */
#include "FerrickHub/BubbleLayout.h"

#include "FerrickHub/BubbleGeometry.h"

#include <algorithm>

namespace ferrick::hub {

core::Rect BubbleLayout::orbFrame() const
{
    return BubbleGeometry::compute(visibleFrame, anchor,
                                   {std::min(visibleFrame.width(), orbSize), std::min(visibleFrame.height(), orbSize)},
                                   edgeInset);
}

core::Rect BubbleLayout::panelFrame() const
{
    return BubbleGeometry::panelFrame(visibleFrame, orbFrame(), anchor, {680, 480}, 8);
}

core::Rect BubbleLayout::glance(double textWidth) const
{
    return BubbleGeometry::computeGlance(visibleFrame, anchor, textWidth, edgeInset);
}

} // namespace ferrick::hub
