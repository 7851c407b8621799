#pragma once

#include <cmath>

namespace ferrick::hub {

/// The screen edge a bubble keeps to.
enum class BubbleEdge { Top, Bottom, Left, Right };

/// Clamping that stays defined on bad input: an inverted range collapses to
/// its midpoint, and a value that is not a number takes `fallback` (clamped).
namespace BubbleClamp {
inline double clamp(double value, double lo, double hi, double fallback)
{
    if (lo > hi)
        lo = hi = (lo + hi) / 2;
    if (std::isnan(value))
        value = fallback;
    if (std::isnan(value))
        value = lo;
    return value < lo ? lo : (value > hi ? hi : value);
}
} // namespace BubbleClamp

/// Where a bubble sits: an edge and a fraction (0…1) along it. For the left
/// and right edges the fraction runs from the lowest position of the frame's
/// centre (0) to the highest (1); for the top and bottom edges from the left
/// end to the right end. Both fields are fixed at construction.
class BubbleAnchor
{
public:
    static constexpr double defaultFraction = 0.6;

    /// Clamps the fraction to 0…1; a fraction that is not a number becomes
    /// the default 0.6.
    BubbleAnchor(BubbleEdge edge = BubbleEdge::Right, double fraction = defaultFraction)
        : m_edge(edge)
        , m_fraction(BubbleClamp::clamp(fraction, 0, 1, defaultFraction))
    {
    }

    static BubbleAnchor rightDefault() { return {BubbleEdge::Right, 0.6}; }
    static BubbleAnchor topCenter() { return {BubbleEdge::Top, 0.5}; }

    BubbleEdge edge() const { return m_edge; }
    double fraction() const { return m_fraction; }
    bool isLeft() const { return m_edge == BubbleEdge::Left; }

    friend bool operator==(const BubbleAnchor &, const BubbleAnchor &) = default;

private:
    BubbleEdge m_edge;
    double m_fraction;
};

} // namespace ferrick::hub
