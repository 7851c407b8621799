/*
 * Computes the switcher's grid from the window count and screen width, capping the rows that count
 * toward the panel's height.
 */
#include "FerrickDock/SwitcherLayout.h"

#include <algorithm>
#include <cmath>

namespace ferrick::dock {

SwitcherLayout SwitcherLayout::make(int count, double screenWidth)
{
    if (count <= 0)
        return {0, 0, QSizeF(emptyWidth, emptyHeight)};
    double fit = 0;
    // n cards have n - 1 gaps, so one spacing is added before dividing by card plus gap. For 1920:
    // (1728 - 40 + 12) / 244 is 6.97, so 6 cards fit.
    if (std::isfinite(screenWidth))
        fit = std::floor((screenWidth * maxWidthFraction - 2 * padding + spacing) / (cardWidth + spacing));
    // The minimum is taken as double, so a huge `fit` is cut to `count` before the conversion to
    // int.
    const int columns = fit <= 0 ? 1 : static_cast<int>(std::min<double>(count, fit));
    // Rounds up: 8 windows in 6 columns need (8 + 5) / 6 = 2 rows.
    const int rows = (count + columns - 1) / columns;
    const int visible = std::min(rows, maxVisibleRows);
    return {columns, visible,
            QSizeF(columns * cardWidth + (columns - 1) * spacing + 2 * padding,
                   visible * cardHeight + (visible - 1) * spacing + 2 * padding)};
}

} // namespace ferrick::dock
