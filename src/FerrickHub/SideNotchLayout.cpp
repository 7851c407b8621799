/*
 * Turns a depth and a length into a screen rectangle on the anchor's side. Three cells, for
 * example, give a strip 144 + 64 * 2 = 272 long.
 */
#include "FerrickHub/SideNotchLayout.h"

#include "FerrickHub/BubbleGeometry.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub {

double SideNotchLayout::stripLength(int cells)
{
    const int k = std::clamp(cells, 1, 5);
    return 144 + 64 * (k - 1);
}

core::Rect SideNotchLayout::frame(double depth, double length) const
{
    const double x = anchor.isLeft() ? screenFrame.minX() : screenFrame.maxX() - depth;
    const double c = BubbleGeometry::compute(visibleFrame, anchor, {40, 40}, 16).midY();
    const double lo = visibleFrame.minY() + 8;
    // In a visible frame too short for the length, `hi` collapses to `lo`, so the rectangle starts
    // there.
    const double hi = std::max(lo, visibleFrame.maxY() - 8 - length);
    const double y = std::min(hi, std::max(lo, std::round(c - length / 2)));
    return {{x, y}, {depth, length}};
}

} // namespace ferrick::hub
