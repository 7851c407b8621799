#include "FerrickHub/BubbleGlance.h"

#include "FerrickDesign/DSFont.h"
#include "FerrickDesign/DSFontFactory.h"

#include <QFontMetricsF>

#include <cmath>
#include <numbers>

namespace ferrick::hub::BubbleGlance {

double textWidth(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QFont font = design::DSFontFactory::styled(design::DSFont::text(13, design::DSWeight::medium), design::StyleKey::Ondrel).font;
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

std::array<double, 3> barHeights(bool recording, bool reduceMotion, double t)
{
    if (!recording || reduceMotion)
        return restingBars;
    std::array<double, 3> heights{};
    const double phase = t / 0.9;
    for (int i = 0; i < 3; ++i)
        heights[std::size_t(i)] = 7 + 7 * (1 - std::cos(2 * std::numbers::pi * (phase - i / 3.0))) / 2;
    return heights;
}

bool isRecordingGlance(const QString &text)
{
    return text.startsWith(QStringLiteral("⏺"));
}

} // namespace ferrick::hub::BubbleGlance
