#pragma once

#include "FerrickSTT/StatusItemPresentation.h"

#include <QColor>
#include <QIcon>
#include <QImage>

namespace ferrick::app {

struct StatusItemButton;

/// Turns a status presentation into what the tray shows. Main thread.
namespace StatusItemButtonStyle {

/// The red of a tinted glyph (the recording symbol).
inline constexpr QColor tintColor{0xFF, 0x3B, 0x30};
/// An untinted system symbol: a grey that reads on dark and light panels.
inline constexpr QColor symbolColor{0x8E, 0x8E, 0x93};

/// The presentation's glyph as an 18 × 18 image at `devicePixelRatio`: the
/// seal, or the named system symbol from the icon catalogue, red when tinted.
/// A symbol the catalogue cannot draw becomes a filled dot in the same colour,
/// so the item never turns invisible.
QImage image(const stt::StatusItemPresentation &presentation, qreal devicePixelRatio = 1.0);
/// The same glyph drawn for the sizes trays ask for.
QIcon icon(const stt::StatusItemPresentation &presentation);

/// Sets the button's image, description and title (the presentation's title
/// text, or empty). Leaves the tool tip alone.
void apply(const stt::StatusItemPresentation &presentation, StatusItemButton &button);

} // namespace StatusItemButtonStyle
} // namespace ferrick::app
