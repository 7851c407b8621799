/*
 * Checks the two pure steps from a key press to a result. The first turns a Qt key and its
 * modifiers into a hub key, or into nothing. The second combines that hub key with the current
 * focus, a cell count and an optional highlighted index, and returns a move, an activation, a
 * dismissal or an ignore. A further test covers how the focus adapts when the number of cells
 * changes.
 */
#include "FerrickHub/HubKeyboard.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

using Outcome = HubKeyboardOutcome;

// Both Return and the keypad's Enter give Activate. A modifier makes even a known key map to
// nothing, so combinations such as Shift+Up are left to others.
TEST(HubKeyboardTest, KeysMapOnlyWithoutModifiers)
{
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Up, Qt::NoModifier), HubKeyboardKey::Up);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Down, Qt::NoModifier), HubKeyboardKey::Down);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Return, Qt::NoModifier), HubKeyboardKey::Activate);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Enter, Qt::NoModifier), HubKeyboardKey::Activate);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Escape, Qt::NoModifier), HubKeyboardKey::Escape);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_A, Qt::NoModifier), std::nullopt);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Up, Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Down, Qt::AltModifier), std::nullopt);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Return, Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(HubKeyboard::key(Qt::Key_Escape, Qt::MetaModifier), std::nullopt);
}

struct ResolveRow {
    const char *name;
    HubKeyboardKey key;
    HubCellFocus focus;
    Outcome expected;
};

class HubKeyboardResolveTest : public ::testing::TestWithParam<ResolveRow>
{
};

TEST_P(HubKeyboardResolveTest, Resolves)
{
    EXPECT_EQ(HubKeyboard::resolve(GetParam().key, GetParam().focus), GetParam().expected);
}

// A focus of {3, {}} means three cells with no highlight: Down goes to index 0 and Up to 3 - 1 =
// 2. At either end the result is still a Move, to the same index, so the key counts as handled and
// does not wrap round. With no cells there is no index to move to, hence Ignore.
INSTANTIATE_TEST_SUITE_P(
    Table, HubKeyboardResolveTest,
    ::testing::Values(
        ResolveRow{"DownFromNothingTakesFirst", HubKeyboardKey::Down, {3, {}}, {Outcome::Move{{3, 0}}}},
        ResolveRow{"UpFromNothingTakesLast", HubKeyboardKey::Up, {3, {}}, {Outcome::Move{{3, 2}}}},
        ResolveRow{"DownStopsAtTheEnd", HubKeyboardKey::Down, {3, 2}, {Outcome::Move{{3, 2}}}},
        ResolveRow{"UpStopsAtTheStart", HubKeyboardKey::Up, {3, 0}, {Outcome::Move{{3, 0}}}},
        ResolveRow{"DownMovesOn", HubKeyboardKey::Down, {3, 1}, {Outcome::Move{{3, 2}}}},
        ResolveRow{"ArrowsInAnEmptyListAreIgnored", HubKeyboardKey::Down, {0, {}}, {Outcome::Ignore{}}},
        ResolveRow{"EscapeDismissesEvenWhenEmpty", HubKeyboardKey::Escape, {0, {}}, {Outcome::Dismiss{}}},
        ResolveRow{"ReturnWithoutHighlightFallsThrough", HubKeyboardKey::Activate, {3, {}}, {Outcome::Ignore{}}},
        ResolveRow{"ReturnOpensTheHighlight", HubKeyboardKey::Activate, {3, 1}, {Outcome::Activate{1}}}),
    [](const auto &info) { return std::string(info.param.name); });

// With 3 cells the valid indexes are 0 to 2. Index 4 is therefore cleared, not pulled back to 2,
// which would highlight a cell the user never chose, while index 2 is kept.
TEST(HubCellFocusTest, ReclampKeepsOrClearsButNeverMoves)
{
    EXPECT_EQ((HubCellFocus{5, 4}.reclamped(3)), (HubCellFocus{3, std::nullopt}));
    EXPECT_EQ((HubCellFocus{5, 2}.reclamped(3)), (HubCellFocus{3, 2}));
    EXPECT_EQ((HubCellFocus{5, std::nullopt}.reclamped(0)), (HubCellFocus{0, std::nullopt}));
}

} // namespace
} // namespace ferrick::hub
