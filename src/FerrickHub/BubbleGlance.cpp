/*
 * Supplies the glance's font, its text width and the heights of the bars. Measuring and painting
 * share `font()`, which lets the pill fit its text. The bar heights depend on the arguments alone,
 * so the caller's clock drives the animation.
 */
#include "FerrickHub/BubbleGlance.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"
#include "FerrickDesign/DSKit.h"

#include <QFontMetricsF>

#include <cmath>
#include <numbers>

namespace ferrick::hub::BubbleGlance {

design::DSFontSpec font()
{
    return design::DSFont::text(13, design::DSWeight::medium).monospacedDigit();
}

double textWidth(const QString &text, design::StyleKey style)
{
    if (text.isEmpty())
        return 0;
    return design::DSKit::textSize(design::DSFontFactory::styled(font(), style), text).width();
}

std::array<double, 3> barHeights(bool recording, bool reduceMotion, double t)
{
    if (!recording || reduceMotion)
        return restingBars;
    std::array<double, 3> heights{};
    const double phase = t / 0.9;
    // A raised cosine: at t = 0 the first bar is at 7 and the other two at 12.25; at 0.45 s the
    // first reaches 14.
    for (int i = 0; i < 3; ++i)
        heights[std::size_t(i)] = 7 + 7 * (1 - std::cos(2 * std::numbers::pi * (phase - i / 3.0))) / 2;
    return heights;
}

bool isRecordingGlance(const QString &text)
{
    return text.startsWith(QStringLiteral("⏺"));
}

} // namespace ferrick::hub::BubbleGlance
