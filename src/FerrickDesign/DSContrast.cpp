/*
 * Computes WCAG contrast for colours packed as 0xRRGGBB: each channel is linearised, the three are
 * weighted into a luminance from 0 to 1, and two luminances form a ratio.
 */
#include "FerrickDesign/DSContrast.h"

#include <algorithm>
#include <cmath>

namespace ferrick::design {
namespace {

double linearise(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

double DSContrast::relativeLuminance(std::uint32_t hex)
{
    const double r = linearise(double((hex >> 16) & 0xFF) / 255.0);
    const double g = linearise(double((hex >> 8) & 0xFF) / 255.0);
    const double b = linearise(double(hex & 0xFF) / 255.0);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

double DSContrast::ratio(std::uint32_t a, std::uint32_t b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // Sorting the two makes the argument order irrelevant; results run from 1 to 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double DSContrast::lightestAllowedBackground(std::uint32_t foreground, double minimumRatio)
{
    // The ratio solved for the darker side, so the result is a luminance, not a colour. White at
    // 4.5 gives 1.05 / 4.5 − 0.05, about 0.183; a negative result means no background is dark
    // enough.
    return (relativeLuminance(foreground) + 0.05) / minimumRatio - 0.05;
}

} // namespace ferrick::design
