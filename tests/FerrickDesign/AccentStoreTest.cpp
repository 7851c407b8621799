/*
 * Runs AccentStore over an in-memory defaults store to pin down what loading reads, rewrites or
 * leaves alone, and what the setters store and announce. Where a test needs stored values, it
 * fills the defaults before building the store, so that loading and the migration of old preset
 * names see them. The last test checks that the stored selection, theme and style lead to the same
 * colours as a direct call to the resolver.
 */
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/ThemeTable.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::design;
using ferrick::platform::MemoryDefaultsStore;

TEST(AccentStore, FirstLaunchWritesNothing)
{
    MemoryDefaultsStore defaults;
    AccentStore store(defaults, true);
    EXPECT_EQ(store.selection(), AccentSelection::Theme);
    EXPECT_FALSE(store.customHex());
    EXPECT_TRUE(defaults.keys().isEmpty());
}

TEST(AccentStore, LoadingTable)
{
    // The after map is the full content expected in the defaults once the store has loaded, not
    // just the keys that changed, so a stray write fails the row. The custom field is what
    // customHex() returns, empty when the stored value is absent or cannot be read as a colour.
    struct Row {
        const char *name;
        QVariantMap stored;
        AccentSelection selection;
        std::optional<std::uint32_t> custom;
        QVariantMap after;
    };
    // A legacy name wins over a stored colour: honey with 0x123456 ends as custom with 0xF7B53B. A
    // wide integer is cut to 32 bits, so 0x100FF8800 becomes 0xFF8800 and is written back that
    // way, while a string or a bool stays untouched.
    const Row rows[] = {
        {"legacy name migrates to custom with its seed", {{"accentPreset", "honey"}, {"accentCustomHex", 0x123456}},
         AccentSelection::Custom, 0xF7B53B, {{"accentPreset", "custom"}, {"accentCustomHex", 0xF7B53B}}},
        {"legacy cerulean", {{"accentPreset", "cerulean"}}, AccentSelection::Custom, 0x82A4BD,
         {{"accentPreset", "custom"}, {"accentCustomHex", 0x82A4BD}}},
        {"a preset name that is not legacy reads as theme and stays", {{"accentPreset", "ondrel"}},
         AccentSelection::Theme, std::nullopt, {{"accentPreset", "ondrel"}}},
        {"plain custom", {{"accentPreset", "custom"}, {"accentCustomHex", 0xFF8800}}, AccentSelection::Custom, 0xFF8800,
         {{"accentPreset", "custom"}, {"accentCustomHex", 0xFF8800}}},
        {"system", {{"accentPreset", "system"}}, AccentSelection::System, std::nullopt, {{"accentPreset", "system"}}},
        {"wrong letter case", {{"accentPreset", "Custom"}}, AccentSelection::Theme, std::nullopt,
         {{"accentPreset", "Custom"}}},
        {"integer wider than 32 bits keeps its low bits", {{"accentCustomHex", qint64(0x1'00FF8800)}},
         AccentSelection::Theme, 0x00FF8800, {{"accentCustomHex", 0x00FF8800}}},
        {"unreadable colour is left alone, not stored as black",
         {{"accentPreset", "custom"}, {"accentCustomHex", "#FF8800"}}, AccentSelection::Custom, std::nullopt,
         {{"accentPreset", "custom"}, {"accentCustomHex", "#FF8800"}}},
        {"a bool is not a colour", {{"accentCustomHex", true}}, AccentSelection::Theme, std::nullopt,
         {{"accentCustomHex", true}}},
    };
    for (const Row &row : rows) {
        MemoryDefaultsStore defaults(row.stored);
        AccentStore store(defaults, true);
        EXPECT_EQ(store.selection(), row.selection) << row.name;
        EXPECT_EQ(store.customHex(), row.custom) << row.name;
        EXPECT_EQ(defaults.values(), MemoryDefaultsStore(row.after).values()) << row.name;
    }
}

TEST(AccentStore, SettersWriteThroughAndNotifyOnlyOnChange)
{
    // An unknown name loads as Theme, which is why setting Theme below counts as no change yet
    // still replaces the stored text.
    MemoryDefaultsStore defaults({{"accentPreset", "bogus"}});
    AccentStore store(defaults, true);
    int selectionChanges = 0, customChanges = 0;
    auto s1 = store.observeSelection([&] { ++selectionChanges; });
    auto s2 = store.observeCustomHex([&] { ++customChanges; });

    store.setSelection(AccentSelection::Theme); // same value: written, not announced
    EXPECT_EQ(defaults.stringValue("accentPreset"), "theme");
    EXPECT_EQ(selectionChanges, 0);
    store.setSelection(AccentSelection::Custom);
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(defaults.stringValue("accentPreset"), "custom");

    store.setCustomHex(0x30D158);
    store.setCustomHex(0x30D158);
    EXPECT_EQ(customChanges, 1);
    EXPECT_EQ(defaults.integerValue("accentCustomHex"), 0x30D158);
    // Clearing removes the key instead of storing a zero, which would be the colour black.
    store.setCustomHex(std::nullopt);
    EXPECT_EQ(customChanges, 2);
    EXPECT_FALSE(defaults.contains("accentCustomHex"));
}

TEST(AccentStore, ResolvesTheSelectionAgainstTheEffectivePalette)
{
    MemoryDefaultsStore defaults({{"accentPreset", "custom"}, {"theme", "seal"}, {"style", "hardware"}});
    AccentStore store(defaults, true);
    // No light or dark choice is among the stored keys, and the expected palette is the dark one.
    const ThemePalette effective = StylePalette::effective(ThemeKey::Seal, ThemeVariant::Dark, StyleKey::Hardware);
    // Custom with no colour uses 5468FF.
    EXPECT_EQ(store.resolvedPalette(0x007AFF),
              AccentPaletteResolver::resolvedPalette(AccentSource::custom(0x5468FF), effective));
    // From here the colour passed in matters: the same 0x007AFF had no effect while the selection
    // was Custom.
    store.setSelection(AccentSelection::System);
    EXPECT_EQ(store.resolvedPalette(0x007AFF),
              AccentPaletteResolver::resolvedPalette(AccentSource::system(0x007AFF), effective));
    store.setSelection(AccentSelection::Theme);
    const ThemePalette &light = ThemeTable::palette(ThemeKey::Nordic, ThemeVariant::Light);
    EXPECT_EQ(store.resolvedPalette(0x007AFF, light), AccentPaletteResolver::resolvedPalette(AccentSource::theme(), light));
    // Compares addresses: repeated calls must return the same object, not an equal copy.
    EXPECT_EQ(&store.appearance(), &store.appearance());
    EXPECT_EQ(store.appearance().theme(), ThemeKey::Seal);
}
