#pragma once

#include <QString>

#include <array>

namespace ferrick::hub {

/// The orb's glance measurements and its three bars.
namespace BubbleGlance {
/// The resting bar heights.
inline constexpr std::array<double, 3> restingBars = {7, 14, 7};
/// 0 for the empty text; otherwise the text's width at 13 points, medium
/// weight, rounded up to a whole point.
double textWidth(const QString &text);
/// The bars at time `t` (seconds): resting unless recording without reduce
/// motion; then each moves between 7 and 14 with a period of 0.9 s, a third
/// of a period apart.
std::array<double, 3> barHeights(bool recording, bool reduceMotion, double t);
/// The recording glance begins with "⏺".
bool isRecordingGlance(const QString &text);
} // namespace BubbleGlance

} // namespace ferrick::hub
