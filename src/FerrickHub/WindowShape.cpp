#include "FerrickHub/WindowShape.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace ferrick::hub {

void WindowShape::cutTo(QWidget &widget, const QRectF &plate, double radius)
{
    QPainterPath path;
    path.addRoundedRect(plate, radius, radius);
    cutTo(widget, path);
}

void WindowShape::cutTo(QWidget &widget, const QPainterPath &outline)
{
    widget.window()->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

bool WindowShape::cutUnlessComposited(QWidget &widget, const std::function<bool()> &hasCompositor,
                                      const QRectF &plate, double radius)
{
    if (!hasCompositor || hasCompositor()) {
        widget.window()->clearMask();
        return false;
    }
    cutTo(widget, plate, radius);
    return true;
}

} // namespace ferrick::hub
