/*
 * A frame's colour is found in two steps, from style tokens to a theme token to the palette, while
 * its width is read straight from the style.
 */
#include "FerrickDesign/DSFrameInk.h"

namespace ferrick::design {

ThemeToken DSFrameInk::token(const StyleTokens &tokens)
{
    return tokens.framesInsteadOfShadows ? ThemeToken::Text : ThemeToken::Hairline;
}

QColor DSFrameInk::color(const DesignEnvironment &environment)
{
    return environment.themeColor(token(environment.styleTokens()));
}

double DSFrameInk::width(const StyleTokens &tokens)
{
    return tokens.borders.hair;
}

} // namespace ferrick::design
