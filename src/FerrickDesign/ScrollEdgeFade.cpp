/*
 * Turns scroll geometry into fade band heights: both overloads reduce their input to a scrollable
 * distance and a position, and one shared rule applies the one-point thresholds.
 */
#include "FerrickDesign/ScrollEdgeFade.h"

namespace ferrick::design {

namespace {
ScrollEdgeFadeState decide(double scrollable, double position)
{
    // Written as a negation so that a NaN distance also yields no bands.
    if (!(scrollable > 1))
        return ScrollEdgeFadeState::none();
    return {position > 1 ? ScrollEdgeFade::topHeight : 0,
            scrollable - position > 1 ? ScrollEdgeFade::bottomHeight : 0};
}
} // namespace

ScrollEdgeFadeState ScrollEdgeFade::state(double offset, double containerHeight, double contentHeight)
{
    return decide(contentHeight - containerHeight, offset);
}

ScrollEdgeFadeState ScrollEdgeFade::state(double insetTop, double insetBottom, double offsetY, double containerHeight,
                                          double contentHeight, double endInset)
{
    return decide(insetTop + contentHeight + insetBottom - endInset - containerHeight, insetTop + offsetY);
}

} // namespace ferrick::design
