/*
 * Evaluates the step response of a critically damped spring in closed form, 1 - (1 + ωt)e^(-ωt),
 * with each row's clock started later by its index.
 */
#include "FerrickClipboard/ClipboardRowEntrance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ferrick::clipboard::ClipboardRowEntrance {

namespace {

constexpr double omega = 2 * std::numbers::pi / responseSeconds;
/// A critically damped spring is within 0.1 % of its target after ωt ≈ 9.23.
constexpr double settleSeconds = 9.24 / omega;

} // namespace

double progress(int index, double seconds)
{
    const double t = seconds - staggerSeconds * std::max(index, 0);
    // Written as a negation so that a NaN time also gives 0.
    if (!(t > 0))
        return 0;
    if (t >= settleSeconds)
        return 1;
    return std::clamp(1 - (1 + omega * t) * std::exp(-omega * t), 0.0, 1.0);
}

double duration(int rows)
{
    return staggerSeconds * std::max(rows - 1, 0) + settleSeconds;
}

} // namespace ferrick::clipboard::ClipboardRowEntrance
