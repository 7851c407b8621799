#pragma once

#include <QRectF>

#include <functional>

class QPainterPath;
class QWidget;

namespace ferrick::hub {

/// Cutting a translucent window down to what it draws. Without a compositing
/// manager the clear parts of a window show black, not what lies beneath, so
/// such a window keeps only its rounded plate as its X shape. Main thread.
namespace WindowShape {

/// Gives `widget`'s top-level window the shape of the rounded rectangle
/// `plate` (window coordinates, corner radius `radius`).
void cutTo(QWidget &widget, const QRectF &plate, double radius);
/// Gives `widget`'s top-level window the shape of `outline` (window coordinates):
/// a style's own outline, whatever its corners.
void cutTo(QWidget &widget, const QPainterPath &outline);

/// Without a compositor (`hasCompositor` answers false), cuts the window to
/// `plate` as cutTo() does; with one, gives it back its whole rectangle, so a
/// compositor started or stopped meanwhile is followed on the next call. An
/// empty `hasCompositor` counts as a compositor. Returns whether the window is cut.
bool cutUnlessComposited(QWidget &widget, const std::function<bool()> &hasCompositor, const QRectF &plate,
                         double radius);
/// The same, cutting to `outline` (window coordinates): a style's own outline, whatever its corners.
bool cutUnlessComposited(QWidget &widget, const std::function<bool()> &hasCompositor, const QPainterPath &outline);

} // namespace WindowShape
} // namespace ferrick::hub
