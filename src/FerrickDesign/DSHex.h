#pragma once

#include <QColor>

#include <cstdint>

namespace ferrick::design {

/// Turning 0xRRGGBB values into channels and drawable colours.
namespace DSHex {

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    bool operator==(const RGB &) const = default;
};

/// The three 8-bit channels of `hex`, each divided by 255.
constexpr RGB rgb(std::uint32_t hex)
{
    return {double((hex >> 16) & 0xFF) / 255.0, double((hex >> 8) & 0xFF) / 255.0, double(hex & 0xFF) / 255.0};
}

/// An sRGB colour of the three channels at the given opacity (0…1).
inline QColor color(std::uint32_t hex, double alpha = 1.0)
{
    QColor c(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace DSHex
} // namespace ferrick::design
