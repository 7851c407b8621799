/*
 * Resolves a control's paint role to a 24-bit colour in one lookup. The three accent roles read
 * the resolved accent palette and the other coloured roles read the theme palette. Nothing is kept
 * between calls, so the result follows whichever palettes are passed in.
 */
#include "FerrickDesign/DSControlPaint.h"

namespace ferrick::design {

std::optional<std::uint32_t> hex(DSControlPaint paint, const ThemePalette &theme, const AccentResolvedPalette &accent)
{
    switch (paint) {
    case DSControlPaint::AccentMark: return accent.mark;
    case DSControlPaint::AccentFill: return accent.fill;
    case DSControlPaint::AccentOn: return accent.on;
    case DSControlPaint::Text: return theme.text;
    case DSControlPaint::KnobOn: return theme.knobOn;
    case DSControlPaint::TextSecondary: return theme.text2;
    case DSControlPaint::TextMuted: return theme.text3;
    case DSControlPaint::Border: return theme.hairline;
    case DSControlPaint::Elevated: return theme.raised;
    case DSControlPaint::SurfaceTone: return theme.surface;
    case DSControlPaint::Control: return theme.control;
    case DSControlPaint::Focus: return theme.focus;
    case DSControlPaint::Plate: return theme.plate;
    case DSControlPaint::Danger: return theme.danger;
    case DSControlPaint::Clear: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer. As the
    // switch has no default label, compilers can warn when a new role lacks its case.
    return std::nullopt;
}

} // namespace ferrick::design
