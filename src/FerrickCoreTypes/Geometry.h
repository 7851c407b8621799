#pragma once

#include <algorithm>

namespace ferrick::core {

// Geometry in the hub's screen coordinates: points, origin at the bottom left
// of the primary screen, y growing upwards. Rectangles are expected with a
// non-negative size; only the Qt adapter converts to Qt's top-left coordinates.

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size &, const Size &) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr double minX() const { return origin.x; }
    constexpr double midX() const { return origin.x + size.width / 2; }
    constexpr double maxX() const { return origin.x + size.width; }
    constexpr double minY() const { return origin.y; }
    constexpr double midY() const { return origin.y + size.height / 2; }
    constexpr double maxY() const { return origin.y + size.height; }
    constexpr double width() const { return size.width; }
    constexpr double height() const { return size.height; }
    constexpr Point center() const { return {midX(), midY()}; }

    /// No area (zero or negative width or height).
    constexpr bool isEmpty() const { return size.width <= 0 || size.height <= 0; }

    /// The point lies inside: the minimum edges belong to the rectangle, the
    /// maximum edges do not.
    constexpr bool contains(Point p) const
    {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    /// `other` lies wholly inside.
    constexpr bool contains(const Rect &other) const
    {
        return !isEmpty() && !other.isEmpty() && other.minX() >= minX() && other.maxX() <= maxX()
            && other.minY() >= minY() && other.maxY() <= maxY();
    }

    /// The two share some area; rectangles that only touch do not intersect.
    constexpr bool intersects(const Rect &other) const
    {
        return !isEmpty() && !other.isEmpty() && minX() < other.maxX() && other.minX() < maxX()
            && minY() < other.maxY() && other.minY() < maxY();
    }

    /// Shrunk by `dx` on the left and right and `dy` at the bottom and top
    /// (negative values grow it). A side that would become negative collapses
    /// to zero around the centre.
    constexpr Rect insetBy(double dx, double dy) const
    {
        const double w = size.width - 2 * dx;
        const double h = size.height - 2 * dy;
        return {{w >= 0 ? origin.x + dx : midX(), h >= 0 ? origin.y + dy : midY()},
                {std::max(w, 0.0), std::max(h, 0.0)}};
    }

    constexpr Rect offsetBy(double dx, double dy) const
    {
        return {{origin.x + dx, origin.y + dy}, size};
    }

    friend bool operator==(const Rect &, const Rect &) = default;
};

} // namespace ferrick::core
