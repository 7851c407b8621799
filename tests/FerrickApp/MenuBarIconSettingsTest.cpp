/*
 * Pins down how the icon's visibility is read from and written to a defaults store, and how
 * MenuBarIconWiring passes it on. The store is the shared state: settings and wiring follow its
 * key, whether the change comes through setVisible() or straight from the store. An absent or
 * non-boolean value reads as shown, and observers hear about a changed reading, not about each
 * write.
 */
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickApp/shell/statusitem/MenuBarIconWiring.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::app;

namespace {

struct StoredRow {
    const char *name;
    QVariant stored; ///< invalid: key absent
    bool visible;
};

class MenuBarIconSettingsStored : public ::testing::TestWithParam<StoredRow>
{
};

} // namespace

TEST_P(MenuBarIconSettingsStored, ReadsOnlyABooleanAndDefaultsToShown)
{
    platform::MemoryDefaultsStore defaults;
    // An invalid QVariant is not written, so the row tests a missing key and not a stored empty
    // value.
    if (GetParam().stored.isValid())
        defaults.setValue(core::MenuBarIconSettings::key, GetParam().stored);
    EXPECT_EQ(core::MenuBarIconSettings(defaults).isVisible(), GetParam().visible);
}

// QVariant would convert the text "false" and the number 0 to false, hiding the icon; both rows
// expect true because the stored type must be boolean.
INSTANTIATE_TEST_SUITE_P(Values, MenuBarIconSettingsStored,
                         ::testing::Values(StoredRow{"Absent", QVariant(), true}, StoredRow{"False", false, false},
                                           StoredRow{"True", true, true},
                                           StoredRow{"StringIsNotABool", QStringLiteral("false"), true},
                                           StoredRow{"NumberIsNotABool", 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(MenuBarIconSettings, EveryWriteStoresAndCallsOnChangedObserversOnlyOnChange)
{
    platform::MemoryDefaultsStore defaults;
    core::MenuBarIconSettings settings(defaults);
    int onChanged = 0;
    QList<bool> observed;
    settings.setOnChanged([&] { ++onChanged; });
    const auto subscription = settings.observeVisible([&](const bool &visible) { observed << visible; });

    // Shown is already the default reading, so this write counts for onChanged but not for the
    // observer: three writes, one observed value.
    settings.setVisible(true);
    EXPECT_EQ(defaults.boolValue(core::MenuBarIconSettings::key), true);
    settings.setVisible(false);
    settings.setVisible(false);
    EXPECT_EQ(defaults.boolValue(core::MenuBarIconSettings::key), false);
    EXPECT_EQ(onChanged, 3);
    EXPECT_EQ(observed, QList<bool>{false});
}

TEST(MenuBarIconWiring, AppliesAtOnceThenAfterEveryChangeIncludingOnesMadeElsewhere)
{
    platform::MemoryDefaultsStore defaults;
    defaults.setValue(core::MenuBarIconSettings::key, false);
    core::MenuBarIconSettings settings(defaults);
    QList<bool> applied;
    MenuBarIconWiring::wire(settings, [&](bool visible) { applied << visible; });
    EXPECT_EQ(applied, QList<bool>{false}) << "a stored hidden icon stays hidden from launch";

    settings.setVisible(true);
    EXPECT_EQ(applied, (QList<bool>{false, true}));

    // Another process (or `ondrel-defaults write`) changes the stored value.
    defaults.setValue(core::MenuBarIconSettings::key, false);
    EXPECT_FALSE(settings.isVisible());
    defaults.removeValue(core::MenuBarIconSettings::key);
    EXPECT_TRUE(settings.isVisible());
    // With the key removed the reading is already true, and junk reads as true as well, so applied
    // stays at four entries.
    defaults.setValue(core::MenuBarIconSettings::key, QStringLiteral("junk"));
    EXPECT_EQ(applied, (QList<bool>{false, true, false, true})) << "no call when the reading did not change";
}
