/*
 * Checks the theme enums, the reading of palette fields by token, the conversion of hex colours,
 * and the palette table itself. The table is tested in two ways: a few cells against exact values,
 * then each pair of theme and variant against rules that link one column entry to another. The
 * token test relies on allCases giving the tokens in a fixed order.
 */
#include "FerrickDesign/DSHex.h"
#include "FerrickDesign/LimitsCTA.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/ThemeTable.h"

#include <gtest/gtest.h>

using namespace ferrick::design;
using ferrick::core::allCases;
using ferrick::core::fromRaw;

namespace {

// Joins the two raw words with a space, so that a failure inside the nested loops names the
// palette it came from.
QString columnName(ThemeKey theme, ThemeVariant variant)
{
    return ferrick::core::rawValue(theme) + u' ' + ferrick::core::rawValue(variant);
}

} // namespace

TEST(ThemeModel, RawValuesAreExactAndOrdered)
{
    // Raw words are case-sensitive: the capitalised form finds no theme.
    EXPECT_FALSE(fromRaw<ThemeKey>(u"Ondrel"));
    EXPECT_EQ(fromRaw<ThemeKey>(u"glacier"), ThemeKey::Glacier);
    const auto themes = allCases<ThemeKey>();
    // Stops the test on a wrong size, since front() and back() need a list that is not empty.
    ASSERT_EQ(themes.size(), 5u);
    EXPECT_EQ(themes.front(), ThemeKey::Ondrel);
    EXPECT_EQ(themes.back(), ThemeKey::Glacier);
    // The display name has a capital, while the raw word that gets stored for this style is
    // "hardware".
    EXPECT_EQ(ferrick::core::displayName(StyleKey::Hardware), u"Hardware");
    EXPECT_EQ(ferrick::core::rawValue(ThemeAppearance::DarkAqua), u"darkAqua");
    // Equals the number of fields listed in the palette test below; a new token needs an entry
    // there as well.
    EXPECT_EQ(allCases<ThemeToken>().size(), 30u);
    EXPECT_EQ(ferrick::core::rawValue(ThemeToken::NotePurple), u"notePurple");
}

TEST(ThemePalette, HexReadsTheFieldOfTheSameName)
{
    const ThemePalette &p = ThemeTable::ondrelDark();
    EXPECT_EQ(p.hex(ThemeToken::NoteBlue), 0x5B9DFFu);
    EXPECT_EQ(p.hex(ThemeToken::Container), 0u);
    // Every token reads a distinct field: give each field its own value.
    ThemePalette q;
    // Starts at 1, so a token that reads a field left at zero cannot match. The list below has to
    // follow the order of ThemeToken: container gets 1, plate gets 2, and so on to notePurple with
    // 30. The entries must also share one pointer type, which keeps the optional stripRing out.
    std::uint32_t next = 1;
    for (auto *f : {&q.container, &q.plate, &q.raised, &q.surface, &q.hairline, &q.control, &q.text, &q.text2,
                    &q.text3, &q.mark, &q.accentText, &q.fill, &q.on, &q.soft, &q.focus, &q.knobOn, &q.danger,
                    &q.warning, &q.success, &q.info, &q.shell, &q.shellRing, &q.stripFill, &q.noteRed,
                    &q.noteOrange, &q.noteYellow, &q.noteGreen, &q.noteTeal, &q.noteBlue, &q.notePurple})
        *f = next++;
    std::uint32_t expected = 1;
    for (ThemeToken t : allCases<ThemeToken>())
        EXPECT_EQ(q.hex(t), expected++) << ferrick::core::rawValue(t).toStdString();
}

TEST(DSHex, ChannelsAndColour)
{
    const auto rgb = DSHex::rgb(0x5468FF);
    // The bytes of 0x5468FF are 0x54 = 84, 0x68 = 104 and 0xFF = 255, each divided by 255.
    EXPECT_DOUBLE_EQ(rgb.r, 84.0 / 255.0);
    EXPECT_DOUBLE_EQ(rgb.g, 104.0 / 255.0);
    EXPECT_DOUBLE_EQ(rgb.b, 1.0);
    const QColor c = DSHex::color(0x5468FF, 0.5);
    EXPECT_EQ(c.red(), 84);
    EXPECT_EQ(c.green(), 104);
    EXPECT_EQ(c.blue(), 255);
    // Eight bits cannot hold one half exactly: 128/255 is about 0.502, which the tolerance of
    // 0.003 admits.
    EXPECT_NEAR(c.alphaF(), 0.5, 0.003);
    EXPECT_EQ(DSHex::color(0xAB123456).red(), 0x12) << "the top byte is ignored";
}

TEST(ThemeTable, WorkedCells)
{
    EXPECT_EQ(ThemeTable::palette(ThemeKey::Ondrel, ThemeVariant::Dark), ThemeTable::ondrelDark());
    EXPECT_FALSE(ThemeTable::ondrelDark().stripRing.has_value());
    const ThemePalette &sealLight = ThemeTable::palette(ThemeKey::Seal, ThemeVariant::Light);
    EXPECT_EQ(sealLight.material, ThemeMaterial::Paper);
    EXPECT_EQ(sealLight.limitsCTA, ThemeLimitsCTA::Text);
    EXPECT_EQ(sealLight.container, 0xE5DAC6u);
    EXPECT_EQ(sealLight.text, 0x1C1A17u);
    EXPECT_EQ(ThemeTable::palette(ThemeKey::Cypress, ThemeVariant::Dark).limitsCTA, ThemeLimitsCTA::AccentText);
    // The limits colour is set per column and not per theme: Cypress uses the accent text in Dark
    // but the plain text in Light.
    EXPECT_EQ(ThemeTable::palette(ThemeKey::Cypress, ThemeVariant::Light).limitsCTA, ThemeLimitsCTA::Text);
    const ThemePalette &glacierLight = ThemeTable::palette(ThemeKey::Glacier, ThemeVariant::Light);
    EXPECT_EQ(glacierLight.notePurple, 0x9560CFu);
    EXPECT_EQ(glacierLight.fill, 0x3A6380u);
    EXPECT_EQ(ThemeTable::palette(ThemeKey::Nordic, ThemeVariant::Dark).on, 0x143B58u);
}

// Rules that tie the table's columns together: a typo in any cell that takes
// part in them shows up here.
TEST(ThemeTable, EveryColumnIsConsistent)
{
    for (ThemeKey theme : allCases<ThemeKey>()) {
        for (ThemeVariant variant : allCases<ThemeVariant>()) {
            SCOPED_TRACE(columnName(theme, variant).toStdString());
            const ThemePalette &p = ThemeTable::palette(theme, variant);
            EXPECT_EQ(p.theme, theme);
            EXPECT_EQ(p.variant, variant);
            EXPECT_EQ(p.appearance == ThemeAppearance::DarkAqua, variant == ThemeVariant::Dark);
            // Ondrel Dark is the one column without a strip ring; in the others it repeats the
            // shell ring, so those two cells must be edited together.
            if (theme == ThemeKey::Ondrel && variant == ThemeVariant::Dark)
                EXPECT_FALSE(p.stripRing);
            else
                EXPECT_EQ(p.stripRing, p.shellRing);
            // surface is stored in the table but derived from its neighbours, so a change to
            // plate, raised or surfaceMix calls for a new surface value.
            EXPECT_EQ(p.surface, StylePalette::mix(p.plate, p.raised, ThemeTable::surfaceMix));
            // The stored choice must agree with what LimitsCTA works out from the accent text on
            // this same palette, so a new accent colour can flip it.
            EXPECT_EQ(p.limitsCTA == ThemeLimitsCTA::AccentText, LimitsCTA::usesAccent(p.accentText, p));
            EXPECT_EQ(p.focus, p.mark);
            // Paper belongs to Seal and Cypress in both variants, and to no other theme.
            EXPECT_EQ(p.material == ThemeMaterial::Paper, theme == ThemeKey::Seal || theme == ThemeKey::Cypress);
        }
    }
}
