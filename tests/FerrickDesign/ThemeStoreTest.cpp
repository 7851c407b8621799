/*
 * Drives a ThemeStore over an in-memory defaults store and checks what it loads, writes and
 * announces. Stored words are read when the store is built, and a missing or unreadable one falls
 * back to theme Ondrel, mode Dark or style Ondrel. Setters write the raw word back to the same
 * defaults and notify the observers of that property, and of the appearance when the look changes.
 * A test therefore fills the defaults first, builds the store, subscribes through Counts and then
 * calls setters. The system flag stays in memory and affects the look in Auto mode only.
 */
#include "FerrickDesign/StylePalette.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickDesign/ThemeTable.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::design;
using ferrick::platform::MemoryDefaultsStore;

namespace {

// Counts notifications per property.
struct Counts {
    int theme = 0, mode = 0, style = 0, system = 0, appearance = 0;
    // Declared after the counters, so the subscriptions are destroyed before the integers their
    // callbacks write to.
    std::vector<ferrick::core::Subscription> subs;
    // The callbacks capture this, so a Counts has to stay at its address while subscribed; a copy
    // would leave them counting on the first object.
    explicit Counts(ThemeStore &s)
    {
        subs.push_back(s.observeTheme([this] { ++theme; }));
        subs.push_back(s.observeMode([this] { ++mode; }));
        subs.push_back(s.observeStyle([this] { ++style; }));
        subs.push_back(s.observeSystemIsDark([this] { ++system; }));
        subs.push_back(s.observeAppearance([this] { ++appearance; }));
    }
};

} // namespace

TEST(ThemeStore, EmptyDefaultsGiveOndrelDarkOndrel)
{
    MemoryDefaultsStore defaults;
    // The system is light here, so the Dark variant expected below must come from the default mode
    // and not from following the system.
    ThemeStore store(defaults, /*systemIsDark=*/false);
    EXPECT_EQ(store.theme(), ThemeKey::Ondrel);
    EXPECT_EQ(store.mode(), ThemeMode::Dark);
    EXPECT_EQ(store.variant(), ThemeVariant::Dark);
    EXPECT_EQ(store.style(), StyleKey::Ondrel);
    EXPECT_TRUE(defaults.keys().isEmpty()) << "loading writes nothing";
}

TEST(ThemeStore, LoadingTable)
{
    struct Row {
        const char *name;
        QVariantMap stored;
        bool systemIsDark;
        ThemeKey theme;
        ThemeMode mode;
        ThemeVariant variant;
        StyleKey style;
    };
    // Words match by exact letter case: "Light" falls back to Dark and "Manual" to Ondrel. The
    // first row pairs a stored light mode with a dark system, so its Light variant shows that the
    // stored mode wins.
    const Row rows[] = {
        {"valid words", {{"theme", "glacier"}, {"themeMode", "light"}, {"style", "sarang"}}, true,
         ThemeKey::Glacier, ThemeMode::Light, ThemeVariant::Light, StyleKey::Sarang},
        {"mode in another letter case", {{"themeMode", "Light"}}, false, ThemeKey::Ondrel, ThemeMode::Dark,
         ThemeVariant::Dark, StyleKey::Ondrel},
        {"auto follows a light system", {{"themeMode", "auto"}}, false, ThemeKey::Ondrel, ThemeMode::Auto,
         ThemeVariant::Light, StyleKey::Ondrel},
        {"auto follows a dark system", {{"themeMode", "auto"}}, true, ThemeKey::Ondrel, ThemeMode::Auto,
         ThemeVariant::Dark, StyleKey::Ondrel},
        {"unknown theme and style words", {{"theme", "solarized"}, {"style", "Manual"}}, false, ThemeKey::Ondrel,
         ThemeMode::Dark, ThemeVariant::Dark, StyleKey::Ondrel},
        {"values of the wrong type", {{"theme", 3}, {"themeMode", true}, {"style", 1.5}}, false, ThemeKey::Ondrel,
         ThemeMode::Dark, ThemeVariant::Dark, StyleKey::Ondrel},
    };
    for (const Row &row : rows) {
        MemoryDefaultsStore defaults(row.stored);
        // Taken before the store exists, so a write made during construction would show in the
        // comparison below.
        const QVariantMap before = defaults.values();
        ThemeStore store(defaults, row.systemIsDark);
        EXPECT_EQ(store.theme(), row.theme) << row.name;
        EXPECT_EQ(store.mode(), row.mode) << row.name;
        EXPECT_EQ(store.variant(), row.variant) << row.name;
        EXPECT_EQ(store.style(), row.style) << row.name;
        EXPECT_EQ(defaults.values(), before) << row.name << ": unreadable values stay untouched";
    }
}

TEST(ThemeStore, SettersWriteThroughAndNotifyOnlyOnChange)
{
    // A stored word the store could not read: the first set writes over it even
    // though the value does not change, and nobody hears of it.
    MemoryDefaultsStore defaults({{"themeMode", "sepia"}, {"theme", "nope"}, {"style", "nope"}});
    ThemeStore store(defaults, true);
    Counts counts(store);

    store.setMode(ThemeMode::Dark);
    store.setTheme(ThemeKey::Ondrel);
    store.setStyle(StyleKey::Ondrel);
    EXPECT_EQ(defaults.stringValue("themeMode"), "dark");
    EXPECT_EQ(defaults.stringValue("theme"), "ondrel");
    EXPECT_EQ(defaults.stringValue("style"), "ondrel");
    // The counters only go up, so a sum of zero proves that each of them is zero.
    EXPECT_EQ(counts.mode + counts.theme + counts.style + counts.appearance, 0);

    store.setTheme(ThemeKey::Seal);
    store.setStyle(StyleKey::Hardware);
    // The system flag is dark in this test, yet the palette expected below is the Light one,
    // because an explicit mode overrides the flag.
    store.setMode(ThemeMode::Light);
    EXPECT_EQ(counts.theme, 1);
    EXPECT_EQ(counts.style, 1);
    EXPECT_EQ(counts.mode, 1);
    // One appearance notice for each of the three changes: theme, style, and the turn from Dark to
    // Light.
    EXPECT_EQ(counts.appearance, 3);
    EXPECT_EQ(defaults.stringValue("theme"), "seal");
    EXPECT_EQ(defaults.stringValue("style"), "hardware");
    EXPECT_EQ(defaults.stringValue("themeMode"), "light");
    EXPECT_EQ(store.effectivePalette(), StylePalette::effective(ThemeKey::Seal, ThemeVariant::Light, StyleKey::Hardware));
    // palette() is the plain table cell for theme and variant; the style has a part in
    // effectivePalette() alone.
    EXPECT_EQ(store.palette(), ThemeTable::palette(ThemeKey::Seal, ThemeVariant::Light));
}

TEST(ThemeStore, SystemAppearanceMattersOnlyInAuto)
{
    // One stored key and no more, so the key list checked further down can be compared exactly.
    MemoryDefaultsStore defaults({{"themeMode", "light"}});
    ThemeStore store(defaults, false);
    Counts counts(store);
    // A copy, not a reference, so the later comparison is against the value from before the flag
    // changed.
    const ThemePalette before = store.effectivePalette();
    store.setSystemIsDark(true);
    // The flag has observers of its own, who hear of the change even though the appearance stays
    // the same.
    EXPECT_EQ(counts.system, 1);
    EXPECT_EQ(counts.appearance, 0);
    EXPECT_EQ(store.variant(), ThemeVariant::Light);
    EXPECT_EQ(store.effectivePalette(), before);
    store.setSystemIsDark(true);
    EXPECT_EQ(counts.system, 1) << "no change, no notification";
    EXPECT_EQ(defaults.keys(), QStringList{"themeMode"}) << "the system flag is never persisted";

    store.setMode(ThemeMode::Auto); // the system is dark now: the variant turns dark
    EXPECT_EQ(counts.appearance, 1);
    // The same call that left the appearance alone in Light mode now counts: the variant goes from
    // Dark to Light and the notices from 1 to 2.
    store.setSystemIsDark(false);
    EXPECT_EQ(counts.appearance, 2);
    EXPECT_EQ(store.variant(), ThemeVariant::Light);
}
