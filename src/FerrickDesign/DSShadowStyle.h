#pragma once

#include "FerrickDesign/ThemeModel.h"

#include <QColor>

namespace ferrick::design {

/// A shadow: blur radius, downward offset and its opacity on a dark palette.
/// Drawn only in styles that do not use frames instead of shadows.
struct DSShadowStyle {
    struct Resolved {
        double red = 0, green = 0, blue = 0, opacity = 0;
        double radius = 0, y = 0;
        QColor color() const;
        bool operator==(const Resolved &) const = default;
    };

    QColor color; ///< informative only; drawing uses darkOpacity and the variant
    double radius = 0;
    double y = 0;
    double darkOpacity = 0.55;

    static DSShadowStyle withColor(QColor color, double radius, double y) { return {color, radius, y, 0.55}; }
    static DSShadowStyle withDarkOpacity(double darkOpacity, double radius, double y);

    static const DSShadowStyle sm;
    static const DSShadowStyle md;
    static const DSShadowStyle lg;

    /// Black at `darkOpacity` on a dark palette; a warm brown at 0.4 × that on a light one.
    Resolved resolved(ThemeVariant variant) const;
};

} // namespace ferrick::design
