/*
 * Evaluates damped springs in closed form, so a position depends only on the elapsed time and not
 * on earlier frames. progress() and settleSeconds() clamp the damping alike, so the curve and its
 * end agree.
 */
#include "FerrickClipboard/ClipboardMotion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrick::clipboard::ClipboardMotion {

namespace {

constexpr double tolerance = 0.001;

double omega(const Spring &spring)
{
    return 2 * std::numbers::pi / spring.responseSeconds;
}

} // namespace

double settleSeconds(const Spring &spring)
{
    // Written as a negated comparison so that NaN is caught as well as zero and negative values.
    if (!(spring.responseSeconds > 0))
        return 0;
    // The lower bound keeps the division by zeta finite; damping above 1 is treated as exactly 1.
    const double zeta = std::clamp(spring.dampingFraction, 0.05, 1.0);
    if (zeta >= 1)
        return 9.24 / omega(spring); // (1 + ωt)·e^(−ωt) < 0.1 % from ωt ≈ 9.23
    // The envelope e^(−ζωt) / √(1 − ζ²) bounds the distance to the target.
    return std::log(1 / (tolerance * std::sqrt(1 - zeta * zeta))) / (zeta * omega(spring));
}

int settleMs(const Spring &spring)
{
    // The list spring settles after 9.24 / 28.56 ≈ 0.3235 s, which rounds up to 324 ms.
    return std::max(1, int(std::ceil(settleSeconds(spring) * 1000)));
}

double progress(const Spring &spring, double seconds)
{
    if (!(spring.responseSeconds > 0) || seconds >= settleSeconds(spring))
        return 1;
    if (!(seconds > 0))
        return 0;
    const double w = omega(spring);
    const double zeta = std::clamp(spring.dampingFraction, 0.05, 1.0);
    if (zeta >= 1)
        return 1 - (1 + w * seconds) * std::exp(-w * seconds);
    const double root = std::sqrt(1 - zeta * zeta);
    const double wd = w * root;
    return 1 - std::exp(-zeta * w * seconds) * (std::cos(wd * seconds) + zeta / root * std::sin(wd * seconds));
}

} // namespace ferrick::clipboard::ClipboardMotion
