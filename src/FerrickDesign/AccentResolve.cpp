/*
 * Converts 24-bit sRGB to OKLab and back, and searches along the lightness axis for a colour with
 * enough contrast. The search in resolve asks for one candidate per lightness step; each candidate
 * keeps the seed's hue and gives up chroma only as far as sRGB demands. All functions work on
 * their arguments alone.
 */
#include "FerrickDesign/AccentResolve.h"

#include "FerrickDesign/DSContrast.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrick::design {
namespace {

double linearise(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint32_t encodeChannel(double linear)
{
    const double c = std::clamp(linear, 0.0, 1.0);
    const double encoded = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    // std::round rounds halves away from zero.
    return std::uint32_t(std::clamp(std::round(encoded * 255.0), 0.0, 255.0));
}

AccentResolve::LinearRGB oklabToLinear(double L, double a, double b)
{
    const double l_ = L + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = L - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = L - 0.0894841775 * a - 1.2914855480 * b;
    const double l = l_ * l_ * l_;
    const double m = m_ * m_ * m_;
    const double s = s_ * s_ * s_;
    return {
        +4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s,
    };
}

// The small tolerance absorbs rounding in the matrix products, so that a colour on the edge, such
// as pure white, is not rejected and stripped of chroma. encodeChannel clamps the excess away.
bool inGamut(const AccentResolve::LinearRGB &c)
{
    constexpr double lo = -0.000001;
    constexpr double hi = 1.000001;
    return c.r >= lo && c.r <= hi && c.g >= lo && c.g <= hi && c.b >= lo && c.b <= hi;
}

} // namespace

AccentResolve::LinearRGB AccentResolve::hexToLinearRGB(std::uint32_t hex)
{
    return {linearise(double((hex >> 16) & 0xFF) / 255.0), linearise(double((hex >> 8) & 0xFF) / 255.0),
            linearise(double(hex & 0xFF) / 255.0)};
}

AccentResolve::OKLab AccentResolve::oklab(std::uint32_t hex)
{
    const LinearRGB c = hexToLinearRGB(hex);
    const double l = 0.4122214708 * c.r + 0.5363325363 * c.g + 0.0514459929 * c.b;
    const double m = 0.2119034982 * c.r + 0.6806995451 * c.g + 0.1073969566 * c.b;
    const double s = 0.0883024619 * c.r + 0.2817188376 * c.g + 0.6299787005 * c.b;
    const double l_ = std::cbrt(l); // std::cbrt keeps the sign
    const double m_ = std::cbrt(m);
    const double s_ = std::cbrt(s);
    return {
        0.2104542553 * l_ + 0.7936177850 * m_ - 0.0040720468 * s_,
        1.9779984951 * l_ - 2.4285922050 * m_ + 0.4505937099 * s_,
        0.0259040371 * l_ + 0.7827717662 * m_ - 0.8086757660 * s_,
    };
}

std::uint32_t AccentResolve::linearRGBToHex(double r, double g, double b)
{
    return (encodeChannel(r) << 16) | (encodeChannel(g) << 8) | encodeChannel(b);
}

// Holds hue and lightness fixed and lets chroma shrink until the colour fits, since a strong
// colour may not exist in sRGB at a very light or dark target.
std::uint32_t AccentResolve::at(std::uint32_t seed, double targetL)
{
    const OKLab lab = oklab(seed);
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    const double h = hue * std::numbers::pi / 180.0;
    const double chroma = std::sqrt(lab.a * lab.a + lab.b * lab.b);
    // The first try keeps the full chroma, i = 30 keeps half, and i = 60 is already grey.
    for (int i = 0; i <= 60; ++i) {
        const double c = chroma * (1.0 - double(i) / 60.0);
        const LinearRGB rgb = oklabToLinear(targetL, c * std::cos(h), c * std::sin(h));
        if (inGamut(rgb))
            return linearRGBToHex(rgb.r, rgb.g, rgb.b);
    }
    // Reached when even grey is out of range, that is for a target outside 0 to 1. At 1.1 each
    // linear channel is about 1.331 and is clamped, giving white.
    const LinearRGB grey = oklabToLinear(targetL, 0, 0);
    return linearRGBToHex(grey.r, grey.g, grey.b);
}

std::uint32_t AccentResolve::resolve(std::uint32_t seed, std::uint32_t backgroundHex, double minimumRatio, int direction)
{
    if (DSContrast::ratio(seed, backgroundHex) >= minimumRatio)
        return seed;
    // Each candidate is computed from the seed and its starting lightness, not from the previous
    // candidate, so rounding and lost chroma do not build up over the steps.
    const double l0 = oklab(seed).L;
    const double step = double(direction) * 0.0025;
    // 400 steps of 0.0025 span the whole range from 0 to 1. A seed at lightness 0.5 reaches an end
    // after about 200 steps.
    for (int k = 1; k <= 400; ++k) {
        const double target = l0 + double(k) * step;
        if (target < 0.0 || target > 1.0)
            break;
        const std::uint32_t candidate = at(seed, target);
        if (DSContrast::ratio(candidate, backgroundHex) >= minimumRatio)
            return candidate;
    }
    // The end of the axis is returned without a contrast check, so a caller gets a colour even
    // where the ratio cannot be reached in this direction.
    return direction > 0 ? 0xFFFFFF : 0x000000;
}

std::uint32_t AccentResolve::shifted(std::uint32_t hex, double deltaL)
{
    return at(hex, std::clamp(oklab(hex).L + deltaL, 0.01, 0.99));
}

// There is no lower bound, so the target can fall below 0 for a negative delta; shifted clamps
// both ends.
std::uint32_t AccentResolve::lighten(std::uint32_t hex, double deltaL)
{
    return at(hex, std::min(oklab(hex).L + deltaL, 0.99));
}

double AccentResolve::deltaE(std::uint32_t a, std::uint32_t b)
{
    const OKLab x = oklab(a);
    const OKLab y = oklab(b);
    return std::sqrt((x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b));
}

} // namespace ferrick::design
