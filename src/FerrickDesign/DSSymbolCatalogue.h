#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace ferrick::design {

/// The named system symbols the views draw, each mapped to an SVG of the
/// bundled icon set (a line icon drawn in `currentColor`). The build copies
/// the mapped files into the design resource folder's "Icons".
namespace DSSymbolCatalogue {

/// Every mapping, symbol name → icon file stem, in table order.
const std::vector<std::pair<const char *, const char *>> &entries();
/// The icon file stem for a symbol name; none when the name is not mapped.
std::optional<QString> iconName(const QString &symbolName);
/// The SVG file of a symbol in the resource folder; none when unmapped or not installed.
std::optional<QString> iconPath(const QString &symbolName);
/// The SVG source with `currentColor` replaced by `color` (opacity carried as stroke/fill opacity) and
/// each dot (a stroke 0.01 long) drawn as a filled disc that reads at small sizes.
QByteArray tinted(const QByteArray &svg, const QColor &color);
/// Draws the symbol fitted into `rect` (square, centred) in `color`. An
/// unmapped or missing symbol draws nothing and returns false.
bool paint(QPainter &painter, const QRectF &rect, const QString &symbolName, const QColor &color);
/// Overrides the folder icons are read from (tests); empty restores the resource folder.
void setIconDirectoryForTesting(const QString &directory);

} // namespace DSSymbolCatalogue
} // namespace ferrick::design
