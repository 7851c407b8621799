/*
 * Turns an anchor into rectangles inside a frame and, for a drop, a rectangle back into an anchor.
 * The placements first shrink the wanted size to the frame; the edge then settles one axis and,
 * for orb and pill, the fraction settles the other. Since y grows upward, fraction 0 is the lower
 * end of a side edge. The panel takes only the edge from the anchor and follows the button's frame
 * for the rest.
 */
#include "FerrickHub/BubbleGeometry.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub::BubbleGeometry {

namespace {

/// Raised to `lo`, then lowered to `hi` (so `lo` loses when they cross).
double raiseThenLower(double value, double lo, double hi)
{
    return std::min(std::max(value, lo), hi);
}

bool isSide(BubbleEdge edge)
{
    return edge == BubbleEdge::Left || edge == BubbleEdge::Right;
}

} // namespace

// For a 40 x 40 orb with inset 16 at the right edge, fraction 0.6, of a 1000 x 800 frame at the
// origin: x is 944, the centre travels 728 points up from 36 to reach 472.8, and y rounds from
// 452.8 to 453.
core::Rect compute(const core::Rect &f, const BubbleAnchor &anchor, core::Size size, double e)
{
    const double w = std::min(f.width(), size.width);
    const double h = std::min(f.height(), size.height);
    const double t = anchor.fraction();
    if (isSide(anchor.edge())) {
        const double x0 = anchor.isLeft() ? f.minX() + e : f.maxX() - e - w;
        const double lo = f.minY() + e + h / 2;
        // In a frame too short for both insets the travel is held at 0 rather than turning
        // negative. With height 50 the centre stays at 36, and the bound below lowers y from 16 to
        // 10 so that the orb still fits.
        const double span = std::max(0.0, f.maxY() - e - h / 2 - lo);
        const double centreY = lo + t * span;
        const double x = raiseThenLower(std::round(x0), f.minX(), f.maxX() - w);
        const double y = raiseThenLower(std::round(centreY - h / 2), f.minY(), f.maxY() - h);
        return {{x, y}, {w, h}};
    }
    // Along the top and bottom edges the centre travels the full width without an inset at the
    // ends, and the result is not rounded.
    const double left = f.minX() + w / 2;
    const double right = f.maxX() - w / 2;
    const double x = left + t * (right - left) - w / 2;
    const double y = anchor.edge() == BubbleEdge::Bottom ? f.minY() + e : f.maxY() - e - h;
    return {{x, y}, {w, h}};
}

core::Rect computeGlance(const core::Rect &v, const BubbleAnchor &anchor, double textWidth, double e)
{
    const core::Rect orb = compute(v, anchor, {std::min(v.width(), 40.0), std::min(v.height(), 40.0)}, e);
    // The text plus the room `BubbleOrbView::paintEvent` leaves around it: a 40-point slot for the
    // bars, a gap of 6 and an end margin of 14. A text of 100 gives 160; one of 20 gives 80,
    // raised to 96. The numbers in both places must change together.
    double pill = textWidth + 46 + 14;
    if (!(pill > 96)) // also a width that is not a number
        pill = 96;
    else if (pill > 260)
        pill = 260;
    pill = std::min(v.width(), pill);
    if (isSide(anchor.edge())) {
        // The pill keeps the orb's outer side and grows inward: with the orb ending at 984, a pill
        // of 160 starts at 824.
        const double x0 = anchor.isLeft() ? orb.minX() : orb.maxX() - pill;
        const double x = raiseThenLower(x0, v.minX(), v.maxX() - pill);
        return {{x, orb.minY()}, {pill, orb.height()}};
    }
    const double width = std::min(v.width(), pill);
    const double height = std::min(v.height(), orb.height());
    const double left = v.minX() + width / 2;
    const double right = v.maxX() - width / 2;
    const double x = left + anchor.fraction() * (right - left) - width / 2;
    const double y = anchor.edge() == BubbleEdge::Bottom ? v.minY() + e : v.maxY() - e - height;
    return {{x, y}, {width, height}};
}

core::Rect computeGlanceFromBase(const core::Rect &f, const BubbleAnchor &anchor, core::Size base, double e)
{
    return compute(f, anchor, {std::max(base.width, 360.0), base.height + 26}, e);
}

core::Rect panelFrame(const core::Rect &v, const core::Rect &o, const BubbleAnchor &anchor, core::Size size,
                      double m)
{
    const double w = std::min(v.width(), size.width);
    const double h = std::min(std::max(v.height() - 2 * m, 0.0), size.height);
    double x0 = o.midX() - w / 2;
    if (anchor.edge() == BubbleEdge::Left)
        x0 = o.minX();
    else if (anchor.edge() == BubbleEdge::Right)
        x0 = o.maxX() - w;
    const double x = raiseThenLower(std::round(x0), v.minX(), v.maxX() - w);
    const double lo = v.minY() + m;
    // Held at `lo` or above, so a frame shorter than its two margins puts the panel at the lower
    // margin.
    const double hi = std::max(lo, v.maxY() - m - h);
    const double y = raiseThenLower(std::round(o.midY() - h / 2), lo, hi);
    return {{x, y}, {w, h}};
}

BubbleAnchor dropAnchor(const core::Rect &f, const core::Rect &v)
{
    // A button exactly in the middle goes to the right edge.
    const BubbleEdge edge = f.midX() < v.midX() ? BubbleEdge::Left : BubbleEdge::Right;
    // The 16 equals `BubbleLayout::edgeInset`, so this is the same travel `compute` uses and the
    // button rests at the height where it was dropped. In a frame 800 high, a 40-point button
    // centred at 400 gives (400 - 36) / 728 = 0.5.
    const double lo = v.minY() + 16 + f.height() / 2;
    const double hi = v.maxY() - 16 - f.height() / 2;
    const double span = hi - lo;
    const double fraction = span > 0 ? (f.midY() - lo) / span : 0.5;
    // A drop at a point that is not a number keeps the middle of the edge.
    return {edge, BubbleClamp::clamp(fraction, 0, 1, 0.5)};
}

} // namespace ferrick::hub::BubbleGeometry
