#pragma once

#include <cstdint>

namespace ferrick::design {

/// Relative luminance and contrast ratio as WCAG 2 defines them.
namespace DSContrast {

/// Luminance 0 (black) … 1 (white) of a 0xRRGGBB colour.
double relativeLuminance(std::uint32_t hex);
/// (lighter + 0.05) / (darker + 0.05): 1 for equal colours, 21 for black on white. Symmetric.
double ratio(std::uint32_t a, std::uint32_t b);
/// The highest luminance a darker background may have for `foreground` to keep
/// `minimumRatio` against it; negative when no background can.
double lightestAllowedBackground(std::uint32_t foreground, double minimumRatio);

} // namespace DSContrast
} // namespace ferrick::design
