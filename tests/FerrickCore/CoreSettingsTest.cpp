/*
 * Checks how a recorded shortcut and two on/off settings load from a defaults store, write back
 * and report changes. A shortcut loads as a complete pair of key code and modifiers or falls back
 * to its default pair, and the switches accept only a real bool. Changes are reported in two ways:
 * the onChanged callback runs for each committed assignment, while observers run only when the
 * value differs. Each test builds its own in-memory store, so nothing carries over between them.
 */
#include "FerrickCore/HideFromScreenRecordingSettings.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::core;
using ferrick::platform::MemoryDefaultsStore;

namespace {

// Spelled out as literals so that a renamed key in the settings class fails a test; values saved
// under the old name would no longer be found.
const QString codeKey = QStringLiteral("ferrick.notes.hotkey.keyCode");
const QString modifiersKey = QStringLiteral("ferrick.notes.hotkey.modifiers");
constexpr ModifierFlags optionCommand{0x180000};

// The settings keep working on the store passed in, so it must outlive the returned object.
RecordedHotkeySettings notes(MemoryDefaultsStore &defaults)
{
    return RecordedHotkeySettings(defaults, RecordedHotkeySettings::notesKeyPrefix,
                                  RecordedHotkeySettings::notesDefaultKeyCode,
                                  RecordedHotkeySettings::notesDefaultModifiers);
}

// An invalid QVariant in code or modifiers means that key is not stored at all. The expected
// fields hold what the settings must report after loading.
struct LoadRow {
    const char *name;
    QVariant code;
    QVariant modifiers;
    quint16 expectedCode;
    quint64 expectedModifiers;
};

/// Test names and failure messages show the row's name.
void PrintTo(const LoadRow &row, std::ostream *out) { *out << row.name; }

class RecordedHotkeySettingsLoadTest : public ::testing::TestWithParam<LoadRow> {
};

} // namespace

TEST_P(RecordedHotkeySettingsLoadTest, LoadsOnlyACompleteValidPair)
{
    const auto &row = GetParam();
    QVariantMap initial;
    // Leaving the key out makes it truly missing, which is a different case from a key holding a
    // value of the wrong type.
    if (row.code.isValid())
        initial.insert(codeKey, row.code);
    if (row.modifiers.isValid())
        initial.insert(modifiersKey, row.modifiers);
    MemoryDefaultsStore defaults(initial);
    // Taken before the settings are built, so any write made during loading shows up in the
    // comparison at the end.
    const auto before = defaults.values();
    RecordedHotkeySettings settings(defaults, QStringLiteral("ferrick.notes.hotkey"), 45, optionCommand);
    EXPECT_EQ(settings.keyCode(), row.expectedCode);
    EXPECT_EQ(settings.modifiers().rawValue, row.expectedModifiers);
    EXPECT_EQ(defaults.values(), before) << "loading must not write or repair";
}

// One bad half rejects the pair: NegativeModifiers has a usable code 3 but still loads 45.
// CodeOutOfRange guards against narrowing, since 70000 cast to 16 bits would become 4464; 65535 is
// the highest code and is accepted. ExtraBitsReduced stores 0x8D0000 and keeps 0xC0000, so unknown
// bits are dropped rather than refused. ShiftOnly stores the default code, so only its modifiers
// reveal the fallback.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordedHotkeySettingsLoadTest,
    ::testing::Values(LoadRow{"NothingStored", {}, {}, 45, 0x180000},
                      LoadRow{"ValidPair", qint64(2), qint64(0xC0000), 2, 0xC0000},
                      LoadRow{"ExtraBitsReduced", qint64(2), qint64(0xC0000 | 0x10000 | 0x800000), 2, 0xC0000},
                      LoadRow{"ShiftOnly", qint64(45), qint64(0x20000), 45, 0x180000},
                      LoadRow{"CodeOutOfRange", qint64(70000), qint64(0x100000), 45, 0x180000},
                      LoadRow{"NegativeCode", qint64(-1), qint64(0x100000), 45, 0x180000},
                      LoadRow{"NegativeModifiers", qint64(3), qint64(-0x100000), 45, 0x180000},
                      LoadRow{"OnlyCodeStored", qint64(3), {}, 45, 0x180000},
                      LoadRow{"CodeAsString", QStringLiteral("3"), qint64(0x100000), 45, 0x180000},
                      LoadRow{"CodeAsBool", true, qint64(0x100000), 45, 0x180000},
                      LoadRow{"MaxCode", qint64(65535), qint64(0x40000), 65535, 0x40000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RecordedHotkeySettingsTest, DefaultsForNotesShortcut)
{
    MemoryDefaultsStore defaults;
    auto settings = notes(defaults);
    EXPECT_EQ(settings.keyCodeKey(), codeKey);
    EXPECT_EQ(settings.modifiersKey(), modifiersKey);
    EXPECT_EQ(settings.keyCode(), 45);
    EXPECT_EQ(settings.modifiers(), optionCommand);
    EXPECT_TRUE(settings.isDefault());
}

TEST(RecordedHotkeySettingsTest, SetBindingReducesWritesAndCallsBackEveryTime)
{
    MemoryDefaultsStore defaults;
    auto settings = notes(defaults);
    int changes = 0;
    int codeNotifications = 0;
    settings.setOnChanged([&] { ++changes; });
    auto sub = settings.observeKeyCode([&](const quint16 &) { ++codeNotifications; });

    // Caps lock is stripped before the write, so the store receives 0xC0000, the value of control
    // plus option alone.
    settings.setBinding(2, ModifierFlags::control | ModifierFlags::option | ModifierFlags::capsLock);
    EXPECT_EQ(defaults.value(codeKey), QVariant(qint64(2)));
    EXPECT_EQ(defaults.value(modifiersKey), QVariant(qint64(0xC0000)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(codeNotifications, 1);
    EXPECT_FALSE(settings.isDefault());

    // This equals the reduced binding already held: the callback count rises to 2, while the key
    // code observer stays at 1.
    settings.setBinding(2, ModifierFlags{0xC0000});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(codeNotifications, 1);

    // Reset removes both keys instead of storing the default pair, and it counts as a change for
    // the callback.
    settings.resetToDefault();
    EXPECT_FALSE(defaults.contains(codeKey));
    EXPECT_FALSE(defaults.contains(modifiersKey));
    EXPECT_EQ(settings.keyCode(), 45);
    EXPECT_EQ(settings.modifiers(), optionCommand);
    EXPECT_EQ(changes, 3);
}

TEST(RecordedHotkeySettingsTest, AssigningInMemoryNeitherWritesNorCallsBack)
{
    MemoryDefaultsStore defaults;
    auto settings = notes(defaults);
    int changes = 0;
    settings.setOnChanged([&] { ++changes; });
    // The single setters change only the object in memory; setBinding is the call that stores a
    // pair and runs the callback.
    settings.setKeyCode(9);
    settings.setModifiers(ModifierFlags::command);
    EXPECT_EQ(settings.keyCode(), 9);
    EXPECT_TRUE(defaults.keys().isEmpty());
    EXPECT_EQ(changes, 0);
}

TEST(HideFromScreenRecordingSettingsTest, EveryAssignmentWritesAndCallsBackButNotifiesOnlyOnChange)
{
    MemoryDefaultsStore defaults({{HideFromScreenRecordingSettings::key, qint64(1)}});
    HideFromScreenRecordingSettings settings(defaults);
    EXPECT_FALSE(settings.isEnabled()) << "a number is not a bool";

    int writes = 0;
    int callbacks = 0;
    int notifications = 0;
    auto watch = defaults.observe(HideFromScreenRecordingSettings::key, [&] { ++writes; });
    auto observe = settings.observeEnabled([&](const bool &) { ++notifications; });
    settings.setOnChanged([&] { ++callbacks; });
    // The second assignment repeats the value, so it separates the two listeners: two callbacks
    // but one notification.
    settings.setEnabled(true);
    settings.setEnabled(true);
    EXPECT_EQ(defaults.value(HideFromScreenRecordingSettings::key), QVariant(true));
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(notifications, 1);
    // Only a lower bound, so the test doesn't fix whether the store announces a second write of an
    // equal value.
    EXPECT_GE(writes, 1);
}

TEST(VersionBannerSettingsTest, DefaultsOnAndWritesThrough)
{
    // This setting is on by default, so an empty store and a value of the wrong type both read as
    // on; the text "NO" is not parsed as false.
    MemoryDefaultsStore empty;
    EXPECT_TRUE(VersionBannerSettings(empty).isEnabled());
    MemoryDefaultsStore wrongType({{VersionBannerSettings::key, QStringLiteral("NO")}});
    EXPECT_TRUE(VersionBannerSettings(wrongType).isEnabled());

    MemoryDefaultsStore defaults({{VersionBannerSettings::key, false}});
    VersionBannerSettings settings(defaults);
    EXPECT_FALSE(settings.isEnabled());
    int notifications = 0;
    auto observe = settings.observeEnabled([&](const bool &) { ++notifications; });
    // The stored false is already loaded, so assigning it again must not reach the observer.
    settings.setEnabled(false);
    EXPECT_EQ(notifications, 0);
    settings.setEnabled(true);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(defaults.value(VersionBannerSettings::key), QVariant(true));
}
