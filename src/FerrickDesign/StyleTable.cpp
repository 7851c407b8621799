/*
 * Holds the five style token sets as code. Each builder starts from a default StyleTokens and
 * fills its groups by position, so a value's meaning comes from the field order in StyleTokens
 * and, for type, from the DSFontRole order. The lookup runs all the builders once, on its first
 * call, and from then on hands out references to the stored sets.
 */
#include "FerrickDesign/StyleTable.h"

namespace ferrick::design {
namespace {

using F = DSFontFamily;

// The defaults leave text in its own case, untracked and at full size. Setting the scale alone
// still means spelling out the two before it, as in spec(F::PlexMono, 400, false, 0, 0.85).
constexpr StyleFontSpec spec(F family, int weight, bool upper = false, double tracking = 0, double scale = 1)
{
    return {family, weight, upper, tracking, scale};
}

constexpr bool U = true;

StyleTokens ondrel()
{
    StyleTokens t;
    t.key = StyleKey::Ondrel;
    // The first four equal the breakpoints of scaledRadius, so under this style it returns a
    // radius as given: 10 stays 10.
    t.radii = {6, 8, 12, 18, 20, 4, StyleOrbShape::circle()};
    t.borders = {1, 1.5, 0, 0};
    t.corner = StyleCorner::Round;
    // display, title, body, label, button, caption, mono, content
    t.type = {spec(F::System, 700), spec(F::System, 700), spec(F::System, 400), spec(F::System, 600),
              spec(F::System, 600), spec(F::System, 400), spec(F::SystemMono, 400), spec(F::System, 400)};
    t.framesInsteadOfShadows = false;
    t.opaqueContainer = false;
    t.anatomy = {ButtonAnatomy::Flat, SwitchShape::Capsule, HeaderAnatomy::Plain, SelectionPaint::Accent};
    return t;
}

StyleTokens manual()
{
    StyleTokens t;
    t.key = StyleKey::Manual;
    // With these zeros scaledRadius gives 0 for any finite input, so scaled corners come out
    // square.
    t.radii = {0, 0, 0, 0, 0, 0, StyleOrbShape::square()};
    t.borders = {1, 1, 1, 3};
    t.corner = StyleCorner::Round;
    t.type = {spec(F::Archivo, 300), spec(F::Archivo, 500), spec(F::Archivo, 400),
              spec(F::Archivo, 600, U, 0.12, 0.955), spec(F::Archivo, 600, U, 0.1),
              spec(F::PlexMono, 400, U, 0.06, 0.91), spec(F::PlexMono, 400, false, 0.02), spec(F::System, 400)};
    t.framesInsteadOfShadows = true;
    t.opaqueContainer = true;
    t.anatomy = {ButtonAnatomy::Inverse, SwitchShape::Box, HeaderAnatomy::Plain, SelectionPaint::Ink};
    return t;
}

StyleTokens painted()
{
    StyleTokens t;
    t.key = StyleKey::Painted;
    // Equal sm and md make scaledRadius flat from 6 to 8; a radius of 10, halfway from 8 to 12,
    // becomes 2.5.
    t.radii = {2, 2, 3, 6, 6, 1, StyleOrbShape::rounded(4)};
    t.borders = {1, 2, 2, 4};
    t.corner = StyleCorner::Round;
    t.type = {spec(F::Stencil, 900, U, 0.04), spec(F::Stencil, 900, U, 0.04, 1.11), spec(F::PlexMono, 400, false, 0, 0.85),
              spec(F::PlexMono, 600, U, 0.08, 0.91), spec(F::Stencil, 900, U, 0.08, 1.18),
              spec(F::PlexMono, 400, U, 0.06, 0.91), spec(F::PlexMono, 500), spec(F::PlexMono, 400, false, 0, 0.85)};
    t.framesInsteadOfShadows = true;
    t.opaqueContainer = true;
    t.anatomy = {ButtonAnatomy::Plinth, SwitchShape::Box, HeaderAnatomy::Chip, SelectionPaint::Accent};
    return t;
}

StyleTokens sarang()
{
    StyleTokens t;
    t.key = StyleKey::Sarang;
    t.radii = {3, 5, 9, 18, 16, 0, StyleOrbShape::square()};
    t.borders = {1, 2, 2, 2};
    t.corner = StyleCorner::Chamfer;
    t.type = {spec(F::Syncopate, 700, U, 0.12, 0.8), spec(F::Syncopate, 700, U, 0.12, 0.8), spec(F::System, 400),
              spec(F::Syncopate, 700, U, 0.12, 0.82), spec(F::Syncopate, 700, U, 0.12, 0.9),
              spec(F::Syncopate, 700, U, 0.12, 0.82), spec(F::SystemMono, 400), spec(F::System, 400)};
    t.framesInsteadOfShadows = true;
    t.opaqueContainer = true;
    t.anatomy = {ButtonAnatomy::Inverse, SwitchShape::Box, HeaderAnatomy::Plain, SelectionPaint::Ink};
    return t;
}

StyleTokens hardware()
{
    StyleTokens t;
    t.key = StyleKey::Hardware;
    t.radii = {3, 4, 8, 10, 8, 3, StyleOrbShape::rounded(6)};
    t.borders = {1, 1, 2, 2};
    t.corner = StyleCorner::Round;
    t.type = {spec(F::System, 500, U, 0.18), spec(F::System, 500, U, 0.18), spec(F::PlexMono, 400, false, 0, 0.92),
              spec(F::System, 500, U, 0.18, 0.9), spec(F::System, 500, U, 0.18, 0.95),
              spec(F::System, 500, U, 0.12, 0.9), spec(F::SystemMono, 400), spec(F::PlexMono, 400, false, 0, 0.92)};
    // Differs from the other opaque styles, which all set this to true.
    t.framesInsteadOfShadows = false;
    t.opaqueContainer = true;
    t.anatomy = {ButtonAnatomy::Plinth, SwitchShape::Box, HeaderAnatomy::Plain, SelectionPaint::Ink};
    return t;
}

} // namespace

const StyleTokens &StyleTable::tokens(StyleKey style)
{
    // The order must match StyleKey, whose value is the index. Being a local static, the array is
    // built once even if threads race to make the first call.
    static const std::array<StyleTokens, 5> all = {ondrel(), manual(), painted(), sarang(), hardware()};
    return all[std::size_t(style)];
}

} // namespace ferrick::design
