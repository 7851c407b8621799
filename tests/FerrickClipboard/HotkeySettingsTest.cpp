/*
 * Checks how a stored key code and modifier mask become a HotkeyBinding, and how an assigned
 * binding is written back. Stored values are seeded into a MemoryDefaultsStore, a HotkeySettings
 * is built over it, and the binding it reports is compared with the one the case expects. A second
 * test follows assignments through the store, the change callback and the observers.
 */
#include "FerrickClipboard/HotkeySettings.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::clipboard;
using ferrick::core::HotkeyBinding;
using ferrick::core::ModifierFlags;
using ferrick::platform::MemoryDefaultsStore;

namespace {

struct StoredCase {
    const char *name;
    QVariant keyCode;    ///< invalid: absent
    QVariant modifiers;  ///< invalid: absent
    int expectedKeyCode;
    qint64 expectedModifiers;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const StoredCase &row, std::ostream *out)
{
    *out << row.name;
}

class HotkeySettingsLoadTest : public ::testing::TestWithParam<StoredCase>
{
};

TEST_P(HotkeySettingsLoadTest, LoadsAValidPairOrTheDefaultAsAWhole)
{
    const StoredCase &row = GetParam();
    QVariantMap initial;
    if (row.keyCode.isValid())
        initial.insert(HotkeySettings::keyCodeKey(), row.keyCode);
    if (row.modifiers.isValid())
        initial.insert(HotkeySettings::modifiersKey(), row.modifiers);
    MemoryDefaultsStore defaults(initial);
    // Read before HotkeySettings is built. The later checks compare with these rather than with
    // the row, since a row may hold nothing, or a string, where an integer is asked for.
    const std::optional<qint64> storedKeyCode = defaults.integerValue(HotkeySettings::keyCodeKey());
    const std::optional<qint64> storedModifiers = defaults.integerValue(HotkeySettings::modifiersKey());
    const HotkeySettings settings(defaults);
    EXPECT_EQ(settings.binding().persistedKeyCode(), row.expectedKeyCode);
    EXPECT_EQ(settings.binding().persistedModifiers(), row.expectedModifiers);
    EXPECT_EQ(defaults.integerValue(HotkeySettings::keyCodeKey()), storedKeyCode) << "loading writes nothing";
    EXPECT_EQ(defaults.integerValue(HotkeySettings::modifiersKey()), storedModifiers);
}

// A bad half discards the good one: NoModifier stores key code 40 but loads 9 with 0x120000.
// CapsLockBitDropped is repaired instead of refused: 0x110000 loses 0x10000, and the 0x100000 that
// is left is enough to keep key code 40.
INSTANTIATE_TEST_SUITE_P(
    Stored, HotkeySettingsLoadTest,
    ::testing::Values(StoredCase{"Absent", {}, {}, 9, 0x120000},
                      StoredCase{"OptionCommandK", 40, 0x180000, 40, 0x180000},
                      StoredCase{"ShiftAlone", 9, 0x20000, 9, 0x120000},
                      StoredCase{"NoModifier", 40, 0, 9, 0x120000},
                      StoredCase{"NegativeModifiers", 40, -1, 9, 0x120000},
                      StoredCase{"KeyCodeTooLarge", 70000, 0x100000, 9, 0x120000},
                      StoredCase{"KeyCodeNegative", -1, 0x100000, 9, 0x120000},
                      StoredCase{"CapsLockBitDropped", 40, 0x110000, 40, 0x100000},
                      StoredCase{"KeyCodeAsString", QStringLiteral("9"), 0x100000, 9, 0x120000}),
    [](const ::testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

TEST(HotkeySettings, EveryAssignmentPersistsAndRunsOnChangedButObserversHearOnlyChanges)
{
    MemoryDefaultsStore defaults;
    HotkeySettings settings(defaults);
    int changed = 0;
    int observed = 0;
    settings.setOnChanged([&] { ++changed; });
    auto subscription = settings.observe([&](const HotkeyBinding &) { ++observed; });
    // The store is empty, so the default is already in force. Assigning it again must still write
    // both keys and run the callback, while observers stay silent because the value is equal.
    settings.setBinding(HotkeyBinding::defaultBinding());
    EXPECT_EQ(defaults.integerValue(HotkeySettings::keyCodeKey()), 9);
    EXPECT_EQ(defaults.integerValue(HotkeySettings::modifiersKey()), 0x120000);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(observed, 0);
    settings.setBinding(HotkeyBinding(40, ModifierFlags{0x100000}));
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(observed, 1);
    // A second HotkeySettings over the same store shows that the binding survives in its stored
    // form, not just in the first object.
    EXPECT_EQ(HotkeySettings(defaults).binding(), HotkeyBinding(40, ModifierFlags{0x100000}));
}

} // namespace
