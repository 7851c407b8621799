#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;

namespace ferrick::welcome {

/// Named symbols drawn from pixmaps rendered once per name, colour, size and
/// pixel ratio. The welcome's illustrations repaint on every animation frame;
/// parsing an SVG for each symbol of each frame would cost more than the
/// whole rest of the drawing.
namespace WelcomeSymbolCache {

/// The symbol fitted into a square of `side` points, in `color`; a null
/// pixmap when the symbol is not mapped.
QPixmap pixmap(const QString &symbolName, double side, const QColor &color, qreal devicePixelRatio);
/// Draws the symbol centred in `rect` (fitted into its shorter side).
void paint(QPainter &painter, const QRectF &rect, const QString &symbolName, const QColor &color);
/// Forgets every pixmap (tests).
void clear();

} // namespace WelcomeSymbolCache
} // namespace ferrick::welcome
