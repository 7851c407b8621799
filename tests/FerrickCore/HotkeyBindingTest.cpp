/*
 * Pins down how a shortcut made of a key code and modifiers is shown, spoken, matched against key
 * events and stored. Modifiers are filtered when the binding is made, and the comparison, the
 * match and the stored form all rest on that filtered set. Reading a stored pair back goes through
 * stricter checks and gives nothing where the pair cannot make a usable shortcut.
 */
#include "FerrickCore/HotkeyBinding.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

const ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;
const ModifierFlags controlOptionCommand = ModifierFlags::control | ModifierFlags::option | ModifierFlags::command;

TEST(HotkeyBindingTest, TextsFollowModifierOrderAndOwnKeyNames)
{
    struct Row {
        const char *name;
        HotkeyBinding binding;
        const char16_t *display;
        const char *spoken;
    };
    // A key without a name here falls back to "Key" and its code. HotkeyKeyNames knows 36 as
    // Return and 18 as 1, so the two naming schemes must not be swapped for each other.
    const Row rows[] = {
        {"default", HotkeyBinding::defaultBinding(), u"Shift+Super+V", "Shift Super V"},
        {"space", HotkeyBinding(49, controlOptionCommand), u"Ctrl+Alt+Super+Space", "Control Alt Super Space"},
        {"tab", HotkeyBinding(48, ModifierFlags::option), u"Alt+Tab", "Alt Tab"},
        {"unnamedKey", HotkeyBinding(36, ModifierFlags::command), u"Super+Key 36", "Super Key 36"},
        {"digitIsNotNamedHere", HotkeyBinding(18, ModifierFlags::control), u"Ctrl+Key 18", "Control Key 18"},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.binding.displayString(), QString::fromUtf16(row.display)) << row.name;
        EXPECT_EQ(row.binding.spokenDescription(), QString::fromLatin1(row.spoken)) << row.name;
    }
}

TEST(HotkeyBindingTest, KeepsOnlyTheFourModifiersAndMatchesExactly)
{
    // The three extra flags are dropped on construction, which leaves key 9 with Shift and Super:
    // the default binding.
    const HotkeyBinding binding(9, shiftCommand | ModifierFlags::capsLock | ModifierFlags::function | ModifierFlags{0x8});
    EXPECT_EQ(binding.modifiers(), shiftCommand);
    EXPECT_EQ(binding, HotkeyBinding::defaultBinding());

    EXPECT_TRUE(binding.matches(9, (shiftCommand | ModifierFlags::capsLock | ModifierFlags::function).rawValue))
        << "a held Caps Lock or Fn does not prevent a match";
    EXPECT_FALSE(binding.matches(9, ModifierFlags::command.rawValue)) << "⇧⌘V is not ⌘V";
    EXPECT_FALSE(binding.matches(9, (shiftCommand | ModifierFlags::option).rawValue)) << "⇧⌘V is not ⌥⇧⌘V";
    EXPECT_FALSE(binding.matches(8, shiftCommand.rawValue));

    EXPECT_TRUE(binding.isValid());
    EXPECT_FALSE(HotkeyBinding(9, ModifierFlags::shift).isValid()) << "Shift alone types a capital";
}

TEST(HotkeyBindingTest, PersistedPairIsRejectedWhenIncompleteOrUnusable)
{
    struct Row {
        const char *name;
        std::optional<qint64> keyCode, modifiers;
        std::optional<HotkeyBinding> expected;
    };
    // 0x120000 is 0x100000 for command plus 0x20000 for shift. The key's range is checked before
    // it is narrowed to 16 bits: otherwise 70000 would turn into 4464, and -1 into 65535, which
    // the last row accepts as a real key.
    const Row rows[] = {
        {"valid", 9, 0x120000, HotkeyBinding::defaultBinding()},
        {"deviceBitsDropped", 9, 0x120000 | 0x8 | 0x10000, HotkeyBinding::defaultBinding()},
        {"shiftOnly", 9, 0x20000, std::nullopt},
        {"noModifiers", 9, 0, std::nullopt},
        {"keyMissing", std::nullopt, 0x120000, std::nullopt},
        {"modifiersMissing", 9, std::nullopt, std::nullopt},
        {"keyTooLarge", 70000, 0x120000, std::nullopt},
        {"keyNegative", -1, 0x120000, std::nullopt},
        {"modifiersNegative", 9, -0x120000, std::nullopt},
        {"largestKey", 65535, 0x100000, HotkeyBinding(65535, ModifierFlags::command)},
    };
    for (const auto &row : rows)
        EXPECT_EQ(HotkeyBinding::makePersisted(row.keyCode, row.modifiers), row.expected) << row.name;

    const auto binding = HotkeyBinding(49, controlOptionCommand);
    EXPECT_EQ(HotkeyBinding::makePersisted(binding.persistedKeyCode(), binding.persistedModifiers()), binding)
        << "what is stored reads back";
}

} // namespace
