#pragma once

#include <cstdint>

namespace ferrick::design {

/// OKLab conversions of 24-bit sRGB colours, moves along the OKLab lightness
/// axis that keep the hue, and the contrast search that lightens or darkens a
/// seed until it reaches a required contrast. Pure functions, any thread.
namespace AccentResolve {

struct LinearRGB {
    double r = 0;
    double g = 0;
    double b = 0;
};

struct OKLab {
    double L = 0;
    double a = 0;
    double b = 0;
};

/// The three channels of `hex`, linearised as for the relative luminance.
LinearRGB hexToLinearRGB(std::uint32_t hex);
/// The OKLab coordinates of `hex`; L runs from 0 (black) to 1 (white).
OKLab oklab(std::uint32_t hex);
/// Back to 0xRRGGBB: each channel clamped to [0, 1], sRGB-encoded, rounded
/// (halves away from zero) and clamped to [0, 255].
std::uint32_t linearRGBToHex(double r, double g, double b);
/// The colour with the seed's OKLab hue at `targetL`, its chroma cut in steps
/// of 1/60 until it fits sRGB; the grey of that lightness when nothing fits.
std::uint32_t at(std::uint32_t seed, double targetL);

/// The contrast search: `seed` itself when it already reaches `minimumRatio`
/// against the background; else the first colour in OKLab lightness steps of
/// 0.0025 (up for a positive `direction`, down otherwise; at most 400 steps,
/// never outside 0…1) that does; else FFFFFF (up) or 000000 (down).
std::uint32_t resolve(std::uint32_t seed, std::uint32_t backgroundHex, double minimumRatio, int direction);
/// The colour at the seed's lightness + `deltaL`, the target clamped to [0.01, 0.99].
std::uint32_t shifted(std::uint32_t hex, double deltaL);
/// The colour at the seed's lightness + `deltaL`, the target capped at 0.99 only.
std::uint32_t lighten(std::uint32_t hex, double deltaL);
/// Euclidean distance of the two colours' OKLab coordinates.
double deltaE(std::uint32_t a, std::uint32_t b);

/// resolve(c, background, 4.5, +1).
inline std::uint32_t raise(std::uint32_t c, std::uint32_t background) { return resolve(c, background, 4.5, +1); }
/// resolve(c, background, 4.5, -1).
inline std::uint32_t lower(std::uint32_t c, std::uint32_t background) { return resolve(c, background, 4.5, -1); }

} // namespace AccentResolve
} // namespace ferrick::design
