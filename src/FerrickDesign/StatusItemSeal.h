#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPainterPath>
#include <QString>

class QPainter;

namespace ferrick::design {

/// The product seal of the status item: "◈" knocked out of an 18 × 18 rounded
/// square. Linux panels do not tint tray icons, and a panel may be dark or
/// light, so one drawing serves both: a light square with a dark rim, the
/// glyph punched out and outlined in the rim colour. On a dark panel the light
/// square carries a dark glyph; on a light panel the rim and the glyph's
/// outline draw the shape. Main thread (fonts need the GUI application).
namespace StatusItemSeal {

/// The seal's side in device-independent pixels.
inline constexpr int side = 18;

inline constexpr QColor squareColor{0xF2, 0xF2, 0xF2};
inline constexpr QColor rimColor{0x1C, 0x1C, 0x1E};

/// The glyph's outline in the seal's 18 × 18 coordinates (y down), centred on
/// the vertical midline with its baseline 4.75 above the bottom edge, at 10.5
/// pixels. `fontFamily` names the font to try first; empty or unknown means the
/// system font, semibold. Another installed font supplies "◈" when that one
/// lacks it. Empty when no installed font has the glyph.
QPainterPath glyphPath(const QString &fontFamily = {});

/// Draws the seal into the 18 × 18 square at the painter's origin. Without a
/// glyph the square is drawn plain.
void paint(QPainter &painter, const QString &fontFamily = {});

/// The seal as an image of 18 × 18 device-independent pixels at
/// `devicePixelRatio` (the image's own ratio is set to it).
QImage image(qreal devicePixelRatio = 1.0, const QString &fontFamily = {});

/// The seal drawn afresh for the sizes trays ask for (16 to 64 pixels).
QIcon icon(const QString &fontFamily = {});

} // namespace StatusItemSeal
} // namespace ferrick::design
