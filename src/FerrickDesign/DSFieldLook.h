#pragma once

#include "FerrickDesign/DesignEnvironment.h"

#include <QRectF>

class QPainter;

namespace ferrick::design {

/// Two surface looks as painter helpers.
namespace DSFieldLook {

/// Padding of the field look: 8 at the sides, 6 above and below.
inline constexpr double horizontalPadding = 8;
inline constexpr double verticalPadding = 6;

/// The field look for custom inputs (`dsField`): `raised` fill, clipped to
/// the style's `md` shape, with a 1-point inside border in `hairline`.
void paintField(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment);
/// The surface plate (`dsSurface`): `surface` fill clipped to the `lg` shape;
/// no frame line and no shadow.
void paintSurface(QPainter &painter, const QRectF &rect, const DesignEnvironment &environment);

} // namespace DSFieldLook
} // namespace ferrick::design
