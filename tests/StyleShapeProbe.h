#pragma once

#include "FerrickDesign/DSStyleShape.h"

#include <QImage>
#include <QRectF>
#include <QRgb>

#include <gtest/gtest.h>

class QWidget;

namespace ferrick::testsupport {

/// What a shape's corners are expected to show inside its outline.
enum class ShapeFill {
    Filled,  ///< the outline is filled: every pixel well inside it is painted
    Outline, ///< only the outline is stroked: the pixels it crosses are painted
};

/// The colour a widget is rendered onto, so that what it leaves unpainted can be told apart.
constexpr QRgb shapeProbeKey = 0xFFFF00FF;

/// Renders `widget` at its current size and a device pixel ratio of 1 onto an
/// image filled with `key`; the widget's own window background is not drawn.
QImage renderOnKey(QWidget &widget, QRgb key = shapeProbeKey);

/// Compares the pixels near the four corners of `rect` (image coordinates)
/// with `shape`, rasterised as the kit draws it. In a box reaching a little
/// past the corner size from each corner, a pixel the outline leaves wholly
/// must show `background`; with `Filled` a pixel it covers wholly must not;
/// with `Outline` at least half the covered pixels next to its edge must not.
/// A round corner where a 45-degree cut is expected, or a cut or round corner
/// where a square one is, fails; the failure names the first pixel that
/// disagrees.
::testing::AssertionResult cornersFollow(const QImage &image, const QRectF &rect, const design::DSStyleShape &shape,
                                         QRgb background = shapeProbeKey, ShapeFill fill = ShapeFill::Filled);

} // namespace ferrick::testsupport
