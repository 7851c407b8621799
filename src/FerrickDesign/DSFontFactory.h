#pragma once

#include "FerrickDesign/DSFont.h"

#include <QFont>

namespace ferrick::design {

/// A font, the text case and the figures a spec asks for under a style.
struct DSStyledFont {
    QFont font;
    bool uppercase = false;
    /// Figures of equal width (see DSMonospacedDigits).
    bool digits = false;
};

/// Building fonts of the shipped and system families. Sizes are design points
/// (1/96 inch, a logical pixel at the standard 96 dpi).
namespace DSFontFactory {

/// The font of `family` at `size` and `weight` (100…900): plexMono picks its
/// Regular (< 450), Medium (450…550) or SemiBold (> 550) face, syncopate its
/// Bold face whatever the weight, archivo and stencil the face nearest the
/// weight; the system font of that size and weight when the face is missing.
QFont font(DSFontFamily family, double size, int weight);
/// The registered face of that PostScript name, or the system font at the fallbacks.
QFont fontNamed(const QString &postScriptName, double fallbackSize, int fallbackWeight);
/// The system font (or monospaced system font) a spec falls back to.
QFont systemFont(const DSSystemFont &base);
/// The 100…900 weight bucket Qt draws: below 150 ultra light … 850 and above black.
QFont::Weight qtWeight(int weight);
/// What a text drawn with `spec` under `style` uses: the style's own face when
/// the role maps to a shipped family that is available (at size × scale and the
/// style's weight), else the request's system base font; upper case when the style asks;
/// figures of equal width when the font spec asks.
DSStyledFont styled(const DSFontSpec &spec, StyleKey style);

} // namespace DSFontFactory
} // namespace ferrick::design
