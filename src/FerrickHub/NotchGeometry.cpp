/*
 * Turns a screen's frame, top inset and the areas beside its housing into the notch frame, then
 * derives the glance and expanded frames from it. Coordinates run upwards, so a frame hangs from
 * the top edge by subtracting its height from maxY.
 */
#include "FerrickHub/NotchGeometry.h"

#include "Platform/ScreenService.h"

#include <algorithm>

namespace ferrick::hub {

// With an inset and both side areas, the width is the gap between them plus 4: areas ending at 650
// and starting at 850 give 204. Overlapping areas count as a gap of 0.
NotchGeometry NotchGeometry::compute(const core::Rect &screenFrame, double safeAreaTop,
                                     const std::optional<core::Rect> &auxLeftArea,
                                     const std::optional<core::Rect> &auxRightArea)
{
    const bool hasInset = safeAreaTop > 0;
    double width = 0;
    if (!auxLeftArea || !auxRightArea)
        width = hasInset ? 204 : 200;
    else if (!hasInset)
        width = 200;
    else
        width = std::max(0.0, auxRightArea->minX() - auxLeftArea->maxX()) + 4;
    const double height = hasInset ? safeAreaTop : 32;
    NotchGeometry g;
    g.frame = {{screenFrame.minX() + (screenFrame.width() - width) * 0.5, screenFrame.maxY() - height},
               {width, height}};
    g.isPhysicalNotch = hasInset;
    g.screenFrame = screenFrame;
    return g;
}

NotchGeometry NotchGeometry::resolve(const platform::ScreenInfo &screen)
{
    return compute(topHungFrame(screen), screen.safeAreaTop, screen.auxiliaryTopLeftArea,
                   screen.auxiliaryTopRightArea);
}

core::Rect NotchGeometry::topHungFrame(const platform::ScreenInfo &screen)
{
    const core::Rect &frame = screen.frame;
    if (!screen.workArea)
        return frame;
    const double top = screen.workArea->maxY();
    // A work area that reaches the top edge leaves no band to avoid; one wholly below the frame
    // would give a height of zero or less.
    if (top >= frame.maxY() || top <= frame.minY())
        return frame;
    return {{frame.minX(), frame.minY()}, {frame.width(), top - frame.minY()}};
}

NotchGeometry NotchGeometry::fallback()
{
    return compute({{0, 0}, {1440, 900}}, 0, std::nullopt, std::nullopt);
}

core::Rect NotchGeometry::compactGlanceFrame() const
{
    const double width = frame.width() > 360 ? frame.width() : 360;
    const double height = frame.height() + 26;
    return {{screenFrame.minX() + (screenFrame.width() - width) * 0.5, screenFrame.maxY() - height}, {width, height}};
}

core::Rect NotchGeometry::expandedFrame() const
{
    // A 1440 × 900 screen gives 720 wide, and 440 tall because 396 is under the minimum.
    const double width = std::min(std::max(screenFrame.width() * 0.5, 560.0), 820.0);
    const double height = std::min(std::max(screenFrame.height() * 0.44, 440.0), 520.0);
    return {{screenFrame.minX() + (screenFrame.width() - width) * 0.5, screenFrame.maxY() - height}, {width, height}};
}

} // namespace ferrick::hub
