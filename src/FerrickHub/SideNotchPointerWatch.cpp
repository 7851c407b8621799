/*
 * Picks the polling delay from the phase and, at rest, from the pointer's distance to the tab.
 */
#include "FerrickHub/SideNotchPointerWatch.h"

#include <algorithm>
#include <cmath>

namespace ferrick::hub::SideNotchPointerWatch {

std::optional<double> pollInterval(SideNotchModel::Phase phase, std::optional<core::Point> pointer,
                                   const core::Rect &tab)
{
    switch (phase) {
    case SideNotchModel::Phase::Panel:
    case SideNotchModel::Phase::Drag:
        return std::nullopt;
    case SideNotchModel::Phase::Strip:
        return nearSeconds;
    case SideNotchModel::Phase::Rest:
        break;
    }
    // An unknown or non-finite position counts as near, which keeps polling quick.
    if (!pointer || !std::isfinite(pointer->x) || !std::isfinite(pointer->y))
        return nearSeconds;
    // Each axis gives the gap outside the tab, or 0 within its span. Gaps of 90 and 80 make about
    // 120.4, so polling is slow.
    const double dx = std::max({tab.minX() - pointer->x, 0.0, pointer->x - tab.maxX()});
    const double dy = std::max({tab.minY() - pointer->y, 0.0, pointer->y - tab.maxY()});
    return std::hypot(dx, dy) <= nearDistance ? nearSeconds : farSeconds;
}

} // namespace ferrick::hub::SideNotchPointerWatch
