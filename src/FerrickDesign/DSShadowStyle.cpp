/*
 * Defines the three stock shadows and turns a shadow style into concrete colour channels for a
 * theme variant. The geometry is the same in both variants; only tint and opacity differ.
 */
#include "FerrickDesign/DSShadowStyle.h"

namespace ferrick::design {

DSShadowStyle DSShadowStyle::withDarkOpacity(double darkOpacity, double radius, double y)
{
    QColor black(0, 0, 0);
    black.setAlphaF(float(darkOpacity));
    return {black, radius, y, darkOpacity};
}

const DSShadowStyle DSShadowStyle::sm = DSShadowStyle::withDarkOpacity(0.5, 2, 1);
const DSShadowStyle DSShadowStyle::md = DSShadowStyle::withDarkOpacity(0.55, 24, 8);
const DSShadowStyle DSShadowStyle::lg = DSShadowStyle::withDarkOpacity(0.6, 40, 16);

DSShadowStyle::Resolved DSShadowStyle::resolved(ThemeVariant variant) const
{
    if (variant == ThemeVariant::Dark)
        return {0, 0, 0, darkOpacity, radius, y};
    // Channels are fractions of 1 because color() passes them to fromRgbF(). `md`, at 0.55 on
    // dark, comes out at 0.55 × 0.4 = 0.22 here.
    return {40.0 / 255.0, 30.0 / 255.0, 20.0 / 255.0, darkOpacity * 0.4, radius, y};
}

QColor DSShadowStyle::Resolved::color() const
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

} // namespace ferrick::design
