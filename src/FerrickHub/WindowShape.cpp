/*
 * Shapes a top-level window with a mask; the overloads taking a plate turn it into a rounded path
 * and hand it to the outline versions.
 */
#include "FerrickHub/WindowShape.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace ferrick::hub {

namespace {

QPainterPath roundedPlate(const QRectF &plate, double radius)
{
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    return path;
}

} // namespace

void WindowShape::cutTo(QWidget &widget, const QRectF &plate, double radius)
{
    cutTo(widget, roundedPlate(plate, radius));
}

void WindowShape::cutTo(QWidget &widget, const QPainterPath &outline)
{
    // A region consists of whole pixels, so curved edges come out stepped. The outline becomes one
    // polygon in integer coordinates.
    widget.window()->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

bool WindowShape::cutUnlessComposited(QWidget &widget, const std::function<bool()> &hasCompositor,
                                      const QRectF &plate, double radius)
{
    return cutUnlessComposited(widget, hasCompositor, roundedPlate(plate, radius));
}

bool WindowShape::cutUnlessComposited(QWidget &widget, const std::function<bool()> &hasCompositor,
                                      const QPainterPath &outline)
{
    // Asked on each call; clearing also undoes a cut made earlier while no compositor ran.
    if (!hasCompositor || hasCompositor()) {
        widget.window()->clearMask();
        return false;
    }
    cutTo(widget, outline);
    return true;
}

} // namespace ferrick::hub
