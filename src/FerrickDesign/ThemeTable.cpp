/*
 * Holds the colours of every theme as compile-time columns and turns them into ThemePalette values
 * on first use. A column is positional, so build() gives each index its field name, and indexOf()
 * fixes where a theme and variant sit. The same index is used to read a column, to store the built
 * palette and to look it up later, which keeps the three in step. Lookups return references into
 * one static array that lives until the program ends.
 */
#include "FerrickDesign/ThemeTable.h"

#include <array>

namespace ferrick::design {
namespace {

// Marks a missing strip ring inside a plain integer array. Table colours leave the top byte zero,
// so even white, 0x00FFFFFF, stays distinct from this value.
constexpr std::uint32_t noRing = 0xFFFFFFFF;

// One table column: the colours in token order with the strip ring between
// stripFill and noteRed (noRing when the palette has none).
struct Column {
    ThemeMaterial material;
    ThemeLimitsCTA limitsCTA;
    // Thirty token colours plus the strip ring at index 23. A column with too many values does not
    // compile, but one with too few is filled up with zeros, which read as black, so count the
    // entries when editing.
    std::array<std::uint32_t, 31> colours;
};

// Ordered theme by theme, dark before light.
constexpr std::array<Column, 10> columns = {
    // ondrel dark
    Column{ThemeMaterial::Glass, ThemeLimitsCTA::AccentText,
           {0x000000, 0x000000, 0x202329, 0x16181C, 0x282B31, 0x606776, 0xF4F5F7, 0xA2A7B0,
            0x71767E, 0x5468FF, 0x6E80FF, 0x4D60EB, 0xFFFFFF, 0x9B8CFF, 0x5468FF, 0xF4F5F7,
            0xFF453A, 0xFFD60A, 0x30D158, 0x64D2FF, 0x16181C, 0xD9D9D9, 0x000000, noRing,
            0xFF6B63, 0xFF9F0A, 0xFFD60A, 0x30D158, 0x5AC8D8, 0x5B9DFF, 0xC08CFF}},
    // ondrel light
    Column{ThemeMaterial::Glass, ThemeLimitsCTA::AccentText,
           {0xF2F2F4, 0xFFFFFF, 0xECEDF0, 0xF2F3F5, 0xE1E3E7, 0x828690, 0x16181C, 0x4E535C,
            0x646973, 0x5468FF, 0x3F4AE0, 0x3F4AE0, 0xFFFFFF, 0x6953DE, 0x5468FF, 0xFFFFFF,
            0xD5040D, 0x7E6803, 0x067B2B, 0x067395, 0xFFFFFF, 0x16181C, 0xFFFFFF, 0x16181C,
            0xF4615A, 0xCE8009, 0xAD9000, 0x0DA93F, 0x29A0B0, 0x5092F3, 0xAD79EA}},
    // seal dark
    Column{ThemeMaterial::Paper, ThemeLimitsCTA::Text,
           {0x121110, 0x1A1816, 0x2A2622, 0x25221E, 0x332E29, 0x7B7165, 0xEFE6D6, 0xBDB2A1,
            0x9C9283, 0xD03C27, 0xF35D46, 0xC8341F, 0xFFFFFF, 0xEFE6D6, 0xD03C27, 0xEFE6D6,
            0xFE5043, 0xFFD60A, 0x30D158, 0x64D2FF, 0x1A1816, 0xEFE6D6, 0x1A1816, 0xEFE6D6,
            0xFF6B63, 0xFF9F0A, 0xFFD60A, 0x30D158, 0x5AC8D8, 0x5B9DFF, 0xC08CFF}},
    // seal light
    Column{ThemeMaterial::Paper, ThemeLimitsCTA::Text,
           {0xE5DAC6, 0xEFE6D6, 0xE3D7C1, 0xE7DCC8, 0xD9CCB4, 0x817666, 0x1C1A17, 0x4F483F,
            0x625A4F, 0xC8341F, 0xB02A17, 0xC8341F, 0xFFFFFF, 0x1C1A17, 0xC8341F, 0xEFE6D6,
            0xBD010A, 0x6E5B02, 0x056C26, 0x016584, 0xEFE6D6, 0x1C1A17, 0xEFE6D6, 0x1C1A17,
            0xE1504B, 0xB87104, 0x9A8006, 0x059636, 0x018F9F, 0x4081E1, 0x9D69D9}},
    // nordic dark
    Column{ThemeMaterial::Glass, ThemeLimitsCTA::AccentText,
           {0x0E2C43, 0x143B58, 0x1D4B6E, 0x1A4667, 0x24527A, 0x7D99B4, 0xF6F1E6, 0xC3CFDA,
            0xA9B8C7, 0xF7B53B, 0xF7B53B, 0xF7B53B, 0x143B58, 0xC3CFDA, 0xF7B53B, 0x143B58,
            0xFF9E91, 0xFFD60A, 0x33D35A, 0x64D2FF, 0x143B58, 0xF6F1E6, 0x143B58, 0xF6F1E6,
            0xFF6B63, 0xFF9F0A, 0xFFD60A, 0x30D158, 0x5AC8D8, 0x5B9DFF, 0xC08CFF}},
    // nordic light
    Column{ThemeMaterial::Glass, ThemeLimitsCTA::AccentText,
           {0xF1E3C4, 0xFAF0DA, 0xF1DFB6, 0xF4E4C1, 0xE6D3A8, 0x7F7E74, 0x143B58, 0x3E5568,
            0x566777, 0xA77401, 0x143B58, 0x143B58, 0xF7B53B, 0x835B02, 0xA77401, 0xFAF0DA,
            0xC7040C, 0x746103, 0x037227, 0x066A8A, 0xFAF0DA, 0x143B58, 0xFAF0DA, 0x143B58,
            0xE95751, 0xC17702, 0xA1860B, 0x049E39, 0x1696A6, 0x4788E9, 0xA470E0}},
    // cypress dark
    Column{ThemeMaterial::Paper, ThemeLimitsCTA::AccentText,
           {0x10201A, 0x162A22, 0x21382E, 0x1E342A, 0x2A4237, 0x6F8C7D, 0xECDDB4, 0xC2BC9F,
            0xA3A28A, 0x6FAE8E, 0x7DBB9B, 0x488067, 0xFFFFFF, 0xECDDB4, 0x6FAE8E, 0x162A22,
            0xFE7061, 0xFFD60A, 0x30D158, 0x64D2FF, 0x162A22, 0xECDDB4, 0x162A22, 0xECDDB4,
            0xFF6B63, 0xFF9F0A, 0xFFD60A, 0x30D158, 0x5AC8D8, 0x5B9DFF, 0xC08CFF}},
    // cypress light
    Column{ThemeMaterial::Paper, ThemeLimitsCTA::Text,
           {0xE2D2A6, 0xECDDB4, 0xE0CFA2, 0xE4D3A8, 0xD6C493, 0x7C7154, 0x15271F, 0x3D4A3F,
            0x4C574B, 0x457D64, 0x2F6049, 0x2F6049, 0xECDDB4, 0x67562A, 0x457D64, 0xECDDB4,
            0xB2070C, 0x685704, 0x016622, 0x015F7D, 0xECDDB4, 0x15271F, 0xECDDB4, 0x15271F,
            0xDA4945, 0xB06C09, 0x927A0B, 0x088F34, 0x088896, 0x3A7AD9, 0x9662D1}},
    // glacier dark
    Column{ThemeMaterial::Glass, ThemeLimitsCTA::AccentText,
           {0x0B141A, 0x0F1A22, 0x1A2A35, 0x17252F, 0x223441, 0x6B8496, 0xEEF3F4, 0xB6C6CF,
            0x91A3AF, 0x82A4BD, 0x82A4BD, 0x82A4BD, 0x0F1A22, 0xCFDDDE, 0x82A4BD, 0x0F1A22,
            0xFE5447, 0xFFD60A, 0x30D158, 0x64D2FF, 0x0F1A22, 0xCFDDDE, 0x0F1A22, 0xCFDDDE,
            0xFF6B63, 0xFF9F0A, 0xFFD60A, 0x30D158, 0x5AC8D8, 0x5B9DFF, 0xC08CFF}},
    // glacier light
    Column{ThemeMaterial::Glass, ThemeLimitsCTA::Text,
           {0xC3D3D5, 0xCFDDDE, 0xBCCFD1, 0xC2D3D5, 0xB5C8CB, 0x5E717D, 0x12222D, 0x3A4B57,
            0x4C5C68, 0x4A748F, 0x315976, 0x3A6380, 0xFFFFFF, 0x38586F, 0x4A748F, 0xCFDDDE,
            0xAD0209, 0x655303, 0x016321, 0x045C79, 0xCFDDDE, 0x12222D, 0xCFDDDE, 0x12222D,
            0xD74642, 0xAD6A03, 0x8F7703, 0x008D31, 0x038695, 0x3778D7, 0x9560CF}},
};

// Copies one column into named fields. The theme and variant come from the caller because a column
// does not record which palette it is, so the caller must pass the pair that belongs to it.
ThemePalette build(ThemeKey theme, ThemeVariant variant, const Column &col)
{
    const auto &c = col.colours;
    ThemePalette p;
    p.theme = theme;
    p.variant = variant;
    p.material = col.material;
    // Follows from the variant alone, so the table has no entry for it and the two cannot
    // disagree.
    p.appearance = variant == ThemeVariant::Dark ? ThemeAppearance::DarkAqua : ThemeAppearance::Aqua;
    p.limitsCTA = col.limitsCTA;
    p.container = c[0];
    p.plate = c[1];
    p.raised = c[2];
    p.surface = c[3];
    p.hairline = c[4];
    p.control = c[5];
    p.text = c[6];
    p.text2 = c[7];
    p.text3 = c[8];
    p.mark = c[9];
    p.accentText = c[10];
    p.fill = c[11];
    p.on = c[12];
    p.soft = c[13];
    p.focus = c[14];
    p.knobOn = c[15];
    p.danger = c[16];
    p.warning = c[17];
    p.success = c[18];
    p.info = c[19];
    p.shell = c[20];
    p.shellRing = c[21];
    p.stripFill = c[22];
    // The marker must not reach the palette as a colour. For ondrel dark, the one column that uses
    // it, stripRing stays an empty optional; seal dark gets 0xEFE6D6.
    if (c[23] != noRing)
        p.stripRing = c[23];
    // From here the index runs one ahead of the token's number, because the ring took slot 23.
    // NoteRed is token 23 but is read from c[24], and NotePurple, token 29, from c[30].
    p.noteRed = c[24];
    p.noteOrange = c[25];
    p.noteYellow = c[26];
    p.noteGreen = c[27];
    p.noteTeal = c[28];
    p.noteBlue = c[29];
    p.notePurple = c[30];
    return p;
}

int indexOf(ThemeKey theme, ThemeVariant variant)
{
    // Two slots per theme, dark first. Nordic has the value 2, so its dark palette is at 4 and its
    // light one at 5. The variant is compared, not cast, because ThemeVariant numbers Light as 0,
    // the reverse of the column order. Reordering ThemeKey would attach the wrong colours unless
    // the columns move too.
    return int(theme) * 2 + (variant == ThemeVariant::Dark ? 0 : 1);
}

const std::array<ThemePalette, 10> &palettes()
{
    // Built once (thread-safe static initialisation), then read-only.
    static const std::array<ThemePalette, 10> all = [] {
        std::array<ThemePalette, 10> result;
        // The 5 is the number of ThemeKey cases. A new theme needs this bound, both array sizes of
        // 10 and two more columns changed together.
        for (int t = 0; t < 5; ++t) {
            for (ThemeVariant v : {ThemeVariant::Dark, ThemeVariant::Light}) {
                const int i = indexOf(ThemeKey(t), v);
                // Slot i is filled from column i, so both arrays share one order.
                result[i] = build(ThemeKey(t), v, columns[i]);
            }
        }
        return result;
    }();
    return all;
}

} // namespace

const ThemePalette &ThemeTable::palette(ThemeKey theme, ThemeVariant variant)
{
    // The index is not range-checked, so both arguments must be declared enumerators. Nordic with
    // Light reads slot 5, whose plate is 0xFAF0DA.
    return palettes()[indexOf(theme, variant)];
}

const ThemePalette &ThemeTable::ondrelDark()
{
    // Ondrel is 0 and dark adds nothing, so this is slot 0.
    return palettes()[indexOf(ThemeKey::Ondrel, ThemeVariant::Dark)];
}

} // namespace ferrick::design
