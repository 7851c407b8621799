/*
 * Looks up family names and maps radii into a style, interpolating between that style's own radii
 * at fixed breakpoints.
 */
#include "FerrickDesign/StyleTokens.h"

#include <cmath>

namespace ferrick::design {

QString familyName(DSFontFamily family)
{
    return core::displayName(family);
}

double StyleTokens::scaledRadius(double r) const
{
    if (!(r > 0))
        return 0;
    auto between = [r](double x0, double y0, double x1, double y1) { return y0 + (r - x0) * (y1 - y0) / (x1 - x0); };
    if (r <= 6)
        return r * radii.sm / 6;
    if (r <= 8)
        return between(6, radii.sm, 8, radii.md);
    if (r <= 12)
        return between(8, radii.md, 12, radii.lg);
    if (r <= 18)
        return between(12, radii.lg, 18, radii.panel);
    // Past 18 the panel ratio carries on: with a panel radius of 10, 36 becomes 20.
    return r * radii.panel / 18;
}

} // namespace ferrick::design
