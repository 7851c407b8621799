/*
 * Checks that ShortcutLabel turns modifier glyphs and flags into Linux key names, written or
 * spoken. The scope decides what a modifier means: command is Super in a global shortcut but Ctrl
 * inside a window.
 */
#include "FerrickCore/ShortcutLabel.h"

#include <gtest/gtest.h>

using namespace ferrick::core;

namespace {

struct LabelRow {
    // Used as the suffix of the test name, so it must be unique and hold only letters and digits.
    const char *name;
    const char *glyphs;
    ShortcutScope scope;
    const char *label;
};

class ShortcutLabelTest : public ::testing::TestWithParam<LabelRow>
{
};

} // namespace

TEST_P(ShortcutLabelTest, GlyphLabelsBecomeLinuxKeyNames)
{
    EXPECT_EQ(ShortcutLabel::fromGlyphs(QString::fromUtf8(GetParam().glyphs), GetParam().scope),
              QString::fromUtf8(GetParam().label));
}

// Modifiers come out in a fixed order whatever the order of the glyphs: command before shift still
// gives "Shift+Super+V". In a window command takes the name Ctrl, so control becomes Meta.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortcutLabelTest,
    ::testing::Values(LabelRow{"ShiftCommandV", "\u21E7\u2318V", ShortcutScope::Global, "Shift+Super+V"},
                      LabelRow{"AllFourInOrder", "\u2303\u2325\u21E7\u2318D", ShortcutScope::Global,
                               "Ctrl+Alt+Shift+Super+D"},
                      LabelRow{"GlyphsOutOfOrder", "\u2318\u21E7V", ShortcutScope::Global, "Shift+Super+V"},
                      LabelRow{"OptionTab", "\u2325Tab", ShortcutScope::Global, "Alt+Tab"},
                      LabelRow{"KeyWithoutModifiers", "Tab", ShortcutScope::Global, "Tab"},
                      LabelRow{"Empty", "", ShortcutScope::Global, ""},
                      LabelRow{"InWindowRange", "\u23181\u2026\u23189", ShortcutScope::InWindow, "Ctrl+1\u2026Ctrl+9"},
                      LabelRow{"InWindowReturn", "\u2318Return", ShortcutScope::InWindow, "Ctrl+Return"},
                      LabelRow{"InWindowControlIsMeta", "\u2303\u2318F", ShortcutScope::InWindow, "Ctrl+Meta+F"}),
    [](const auto &info) { return std::string(info.param.name); });

// Text and speech are built from the same flags and key, and differ in the separator and in the
// word for Ctrl.
TEST(ShortcutLabelSpokenTest, SaysControlForCtrl)
{
    const ModifierFlags all = ModifierFlags::control | ModifierFlags::option | ModifierFlags::shift | ModifierFlags::command;
    EXPECT_EQ(ShortcutLabel::text(all, QStringLiteral("D"), ShortcutScope::Global), QStringLiteral("Ctrl+Alt+Shift+Super+D"));
    EXPECT_EQ(ShortcutLabel::spoken(all, QStringLiteral("D"), ShortcutScope::Global),
              QStringLiteral("Control Alt Shift Super D"));
    EXPECT_EQ(ShortcutLabel::spoken(ModifierFlags::command, QStringLiteral("F"), ShortcutScope::InWindow),
              QStringLiteral("Control F"));
}
