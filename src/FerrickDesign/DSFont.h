#pragma once

#include "FerrickDesign/StyleTokens.h"

namespace ferrick::design {

/// Font weights on the 100…900 scale.
namespace DSWeight {
inline constexpr int ultraLight = 100, thin = 200, light = 300, regular = 400, medium = 500, semibold = 600,
                     bold = 700, heavy = 800, black = 900;
}

/// The system font a spec falls back to when the style has no typeface of its own.
struct DSSystemFont {
    double size = 13;
    int weight = DSWeight::regular;
    bool monospaced = false;       ///< the monospaced system design
    bool monospacedDigits = false; ///< figures drawn at equal widths
    bool operator==(const DSSystemFont &) const = default;
};

/// A typeface request: role, nominal size, system base font, monospaced digits.
struct DSFontSpec {
    DSFontRole role = DSFontRole::Body;
    double size = 13;
    DSSystemFont base;
    bool digits = false;

    /// A copy whose base and digits ask for monospaced figures.
    DSFontSpec monospacedDigit() const
    {
        DSFontSpec copy = *this;
        copy.base.monospacedDigits = true;
        copy.digits = true;
        return copy;
    }
    bool operator==(const DSFontSpec &) const = default;
};

/// The shared typeface requests and their builders.
namespace DSFont {
extern const DSFontSpec titleL;
extern const DSFontSpec title;
extern const DSFontSpec headline;
extern const DSFontSpec body;
extern const DSFontSpec bodyContent;
extern const DSFontSpec caption;
extern const DSFontSpec label;
extern const DSFontSpec buttonLabel;

/// Role from size and weight: heavy weights are titles from 15 points and
/// labels up to 12; medium up to 12 is a label; up to 11 a caption; else body.
DSFontSpec text(double size, int weight);
/// Role `title` below 22 points, else `display`.
DSFontSpec display(double size, int weight);
/// Role `mono`, on the monospaced system font.
DSFontSpec mono(double size, int weight);
/// Role `content` (user-written text).
DSFontSpec content(double size, int weight);
} // namespace DSFont

} // namespace ferrick::design
