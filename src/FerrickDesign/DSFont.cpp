/*
 * Builds typeface requests, each pairing a role, which a style maps to its own face, with a system
 * font to fall back to. The builders derive or fix the role and copy size and weight into the
 * fallback; no real font is made here.
 */
#include "FerrickDesign/DSFont.h"

namespace ferrick::design {

// The size stands twice: the first is the nominal size a style may scale, the second belongs to
// the system fallback.
const DSFontSpec DSFont::titleL{DSFontRole::Display, 26, {26, DSWeight::bold}, false};
const DSFontSpec DSFont::title{DSFontRole::Title, 22, {22, DSWeight::bold}, false};
const DSFontSpec DSFont::headline{DSFontRole::Title, 15, {15, DSWeight::semibold}, false};
const DSFontSpec DSFont::body{DSFontRole::Body, 13, {13, DSWeight::regular}, false};
const DSFontSpec DSFont::bodyContent{DSFontRole::Content, 13, {13, DSWeight::regular}, false};
const DSFontSpec DSFont::caption{DSFontRole::Caption, 11, {11, DSWeight::regular}, false};
const DSFontSpec DSFont::label{DSFontRole::Label, 10, {10, DSWeight::medium}, false};
const DSFontSpec DSFont::buttonLabel{DSFontRole::Button, 11, {11, DSWeight::semibold}, false};

DSFontSpec DSFont::text(double size, int weight)
{
    DSFontRole role = DSFontRole::Body;
    // The order of the tests decides: semibold gives Title at 15, Body at 13 and Label at 12,
    // while at 11 points medium is a Label and regular a Caption.
    if (weight >= DSWeight::semibold)
        role = size >= 15 ? DSFontRole::Title : size <= 12 ? DSFontRole::Label : DSFontRole::Body;
    else if (weight == DSWeight::medium && size <= 12)
        role = DSFontRole::Label;
    else if (size <= 11)
        role = DSFontRole::Caption;
    return {role, size, {size, weight}, false};
}

DSFontSpec DSFont::display(double size, int weight)
{
    return {size < 22 ? DSFontRole::Title : DSFontRole::Display, size, {size, weight}, false};
}

DSFontSpec DSFont::mono(double size, int weight)
{
    // The third base value asks for the monospaced system font, so the fallback keeps its fixed
    // pitch.
    return {DSFontRole::Mono, size, {size, weight, true}, false};
}

DSFontSpec DSFont::content(double size, int weight)
{
    return {DSFontRole::Content, size, {size, weight}, false};
}

} // namespace ferrick::design
