/*
 * Checks how a dictation hotkey, a key code plus modifier flags, is read from and written to a
 * defaults store. Reading treats the two stored values as one pair: if either is missing or
 * unusable, both fall back to the default. Writing masks the modifiers, stores both values and
 * then calls back.
 */
#include "FerrickSTT/STTHotkeySettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;
using ferrick::core::ModifierFlags;
using ferrick::platform::MemoryDefaultsStore;

namespace {

// One row: what the store holds and what must be read from it. An invalid QVariant stands for a
// key that is absent.
struct StoredPairCase {
    const char *name;
    QVariant keyCode;
    QVariant modifiers;
    std::uint16_t expectedKeyCode;
    quint64 expectedModifiers;
};

// Found by GoogleTest through argument-dependent lookup, so a failing row is printed by its name.
void PrintTo(const StoredPairCase &row, std::ostream *out) { *out << row.name; }

class STTHotkeySettingsReading : public ::testing::TestWithParam<StoredPairCase>
{
};

constexpr quint64 kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000, kCapsLock = 0x10000;
constexpr quint64 kDefault = kControl | kOption;

} // namespace

TEST_P(STTHotkeySettingsReading, UsesAValidPairOrTheDefaultAsAWhole)
{
    QVariantMap stored;
    if (GetParam().keyCode.isValid())
        stored.insert(STTHotkeySettings::keyCodeKey(), GetParam().keyCode);
    if (GetParam().modifiers.isValid())
        stored.insert(STTHotkeySettings::modifiersKey(), GetParam().modifiers);
    // The settings are built after the store is filled, and the untouched map serves below as
    // proof that reading changes nothing.
    MemoryDefaultsStore defaults(stored);
    const STTHotkeySettings settings(defaults);
    EXPECT_EQ(settings.keyCode(), GetParam().expectedKeyCode);
    EXPECT_EQ(settings.modifiers().rawValue, GetParam().expectedModifiers);
    EXPECT_EQ(defaults.values(), MemoryDefaultsStore(stored).values()) << "reading wrote something";
}

// Shift alone is not enough, but Shift with Command is kept whole as 0x120000. Caps Lock is masked
// out without spoiling the pair: 0x50000 reads as 0x40000. A key code of 70000 does not fit 16
// bits, and text such as "49" is not converted.
INSTANTIATE_TEST_SUITE_P(
    Rows, STTHotkeySettingsReading,
    ::testing::Values(StoredPairCase{"Empty", {}, {}, 2, kDefault},
                      StoredPairCase{"SpaceWithShiftCommand", 49, qint64(kCommand | kShift), 49, kCommand | kShift},
                      StoredPairCase{"ShiftAloneFallsBack", 49, qint64(kShift), 2, kDefault},
                      StoredPairCase{"CapsLockIsDropped", 9, qint64(kControl | kCapsLock), 9, kControl},
                      StoredPairCase{"KeyCodeTooLarge", 70000, qint64(kCommand), 2, kDefault},
                      StoredPairCase{"KeyCodeNegative", -1, qint64(kCommand), 2, kDefault},
                      StoredPairCase{"KeyCodeAsText", "49", qint64(kCommand), 2, kDefault},
                      StoredPairCase{"ModifiersMissing", 49, {}, 2, kDefault},
                      StoredPairCase{"ModifiersNegative", 49, -kCommand, 2, kDefault}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(STTHotkeySettings, SetBindingMasksWritesAndAlwaysCallsOnChanged)
{
    MemoryDefaultsStore defaults;
    STTHotkeySettings settings(defaults);
    int onChanged = 0;
    int observed = 0;
    settings.setOnChanged([&] {
        // Both keys are written before the callback runs.
        EXPECT_EQ(defaults.integerValue(STTHotkeySettings::modifiersKey()), qint64(settings.modifiers().rawValue));
        ++onChanged;
    });
    const auto subscription = settings.observe([&] { ++observed; });

    // This equals the default already in force, so observers stay quiet, while onChanged still
    // runs and the pair is still written.
    settings.setBinding(2, ModifierFlags{kDefault});
    EXPECT_EQ(onChanged, 1);
    EXPECT_EQ(observed, 0);
    EXPECT_EQ(defaults.integerValue(STTHotkeySettings::keyCodeKey()), 2);

    // Of the three flags only Command survives the mask, both in memory and in the store.
    settings.setBinding(40, ModifierFlags{kCommand | kCapsLock | 0x800000});
    EXPECT_EQ(onChanged, 2);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(settings.modifiers().rawValue, kCommand);
    EXPECT_EQ(defaults.integerValue(STTHotkeySettings::modifiersKey()), qint64(kCommand));

    const STTHotkeySettings reread(defaults);
    EXPECT_EQ(reread.keyCode(), 40);
    EXPECT_EQ(reread.modifiers().rawValue, kCommand);
}

TEST(STTHotkeySettings, AShiftOnlyBindingLastsThisRunAndReadsBackAsTheDefault)
{
    MemoryDefaultsStore defaults;
    STTHotkeySettings settings(defaults);
    settings.setBinding(40, ModifierFlags{kShift});
    EXPECT_EQ(settings.keyCode(), 40);
    // The running object keeps key 40, but a new one built on the same store rejects the
    // Shift-only modifiers and so drops the key code too.
    EXPECT_EQ(STTHotkeySettings(defaults).binding(), STTHotkeySettings::defaultBinding());
}
