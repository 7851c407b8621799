#pragma once

#include "FerrickDesign/DesignEnvironment.h"

namespace ferrick::design {

/// Which colour and width a frame line takes: styles that draw frames instead
/// of shadows frame in the text colour, the others in the hairline colour.
namespace DSFrameInk {

/// `text` when the style draws frames instead of shadows, else `hairline`.
ThemeToken token(const StyleTokens &tokens);
/// The frame colour in the environment's palette (what `DSFrameStyle` resolves to).
QColor color(const DesignEnvironment &environment);
/// The width of frame lines in a style (its hair border): what `DSFrameWidthReader` hands its content.
double width(const StyleTokens &tokens);

} // namespace DSFrameInk
} // namespace ferrick::design
