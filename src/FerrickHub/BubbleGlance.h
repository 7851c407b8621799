#pragma once

#include "FerrickDesign/DSFont.h"

#include <QString>

#include <array>

namespace ferrick::hub {

/// The orb's glance measurements and its three bars.
namespace BubbleGlance {
/// The resting bar heights.
inline constexpr std::array<double, 3> restingBars = {7, 14, 7};
/// The glance's type: 13 points, medium weight, figures of equal width.
design::DSFontSpec font();
/// 0 for the empty text; otherwise the text's width in the glance's type as
/// `style` draws it (its face and case), rounded up to a whole point.
double textWidth(const QString &text, design::StyleKey style = design::StyleKey::Ondrel);
/// The bars at time `t` (seconds): resting unless recording without reduce
/// motion; then each moves between 7 and 14 with a period of 0.9 s, a third
/// of a period apart.
std::array<double, 3> barHeights(bool recording, bool reduceMotion, double t);
/// The recording glance begins with "⏺".
bool isRecordingGlance(const QString &text);
} // namespace BubbleGlance

} // namespace ferrick::hub
