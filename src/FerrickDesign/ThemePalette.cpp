/*
 * Maps each colour role to the palette field that holds it, so code that carries a ThemeToken can
 * read a plain struct.
 */
#include "FerrickDesign/ThemePalette.h"

namespace ferrick::design {

std::uint32_t ThemePalette::hex(ThemeToken token) const
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // at a token added without a case here.
    switch (token) {
    case ThemeToken::Container: return container;
    case ThemeToken::Plate: return plate;
    case ThemeToken::Raised: return raised;
    case ThemeToken::Surface: return surface;
    case ThemeToken::Hairline: return hairline;
    case ThemeToken::Control: return control;
    case ThemeToken::Text: return text;
    case ThemeToken::Text2: return text2;
    case ThemeToken::Text3: return text3;
    case ThemeToken::Mark: return mark;
    case ThemeToken::AccentText: return accentText;
    case ThemeToken::Fill: return fill;
    case ThemeToken::On: return on;
    case ThemeToken::Soft: return soft;
    case ThemeToken::Focus: return focus;
    case ThemeToken::KnobOn: return knobOn;
    case ThemeToken::Danger: return danger;
    case ThemeToken::Warning: return warning;
    case ThemeToken::Success: return success;
    case ThemeToken::Info: return info;
    case ThemeToken::Shell: return shell;
    case ThemeToken::ShellRing: return shellRing;
    case ThemeToken::StripFill: return stripFill;
    case ThemeToken::NoteRed: return noteRed;
    case ThemeToken::NoteOrange: return noteOrange;
    case ThemeToken::NoteYellow: return noteYellow;
    case ThemeToken::NoteGreen: return noteGreen;
    case ThemeToken::NoteTeal: return noteTeal;
    case ThemeToken::NoteBlue: return noteBlue;
    case ThemeToken::NotePurple: return notePurple;
    }
    // Reached only when the token holds a number outside the enumerators, for example after a cast
    // from an integer. The result is then 0, which reads as black, and no error is raised.
    return 0;
}

} // namespace ferrick::design
