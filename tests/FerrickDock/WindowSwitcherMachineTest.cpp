/*
 * Tests the window switcher's logic without a screen: the event machine, the index a step count
 * selects, the translation of key tap events and the panel's layout. Three of these are tables
 * with one test per row, so a new case is usually a new row. A script row plays its events in
 * order on a fresh machine, and state carries over between them, such as keys whose release is
 * still to be swallowed. The machine counts steps without being told the number of windows; the
 * selection table shows how such a count becomes a list index.
 */
#include "FerrickDock/SwitcherLayout.h"
#include "FerrickDock/SwitcherTapMapping.h"
#include "FerrickDock/WindowSwitcherMachine.h"

#include <gtest/gtest.h>

namespace ferrick::dock {
namespace {

using namespace SwitcherEvents;
using namespace SwitcherEffects;

constexpr SwitcherFlags opt = SwitcherFlags::option;
constexpr SwitcherFlags optShift = SwitcherFlags::option | SwitcherFlags::shift;
// No modifier held. Sent as FlagsChanged or FlagsPolled, this is how a script releases option.
constexpr SwitcherFlags none{};

/// One event at a time and the answer it must get.
struct Step {
    SwitcherEvent event;
    // Time handed to the machine with the event, so the ribbon's delay is tested without waiting.
    double at;
    SwitcherResponse expected;
};

struct Script {
    const char *name;
    std::vector<Step> steps;
    bool activeAfter;
};

SwitcherResponse pass()
{
    return {};
}
// The event is kept back, with or without effects. An empty list still differs from pass(), which
// is how a key that does nothing but must not leak through is checked.
SwitcherResponse swallow(std::vector<SwitcherEffect> effects = {})
{
    return {true, std::move(effects)};
}
// An effect whose event still goes through, as when releasing option commits.
SwitcherResponse effect(SwitcherEffect e)
{
    return {false, {e}};
}

class WindowSwitcherMachineScript : public testing::TestWithParam<Script>
{
};

TEST_P(WindowSwitcherMachineScript, AnswersEachEvent)
{
    WindowSwitcherMachine machine;
    int i = 0;
    for (const Step &step : GetParam().steps) {
        // A mismatch does not stop the loop, and later steps run on the state it left behind, so
        // start with the lowest failing step.
        EXPECT_EQ(machine.handle(step.event, step.at), step.expected) << "step " << i;
        ++i;
    }
    EXPECT_EQ(machine.isActive(), GetParam().activeAfter);
    // A closed machine must have dropped its step count and ribbon, or the next opening would
    // start from the old ones.
    if (!machine.isActive()) {
        EXPECT_FALSE(machine.ribbonVisible());
        EXPECT_EQ(machine.steps(), 0);
    }
}

// Key 48 is Tab, 123 and 124 are the left and right arrows, and the last member of KeyDown marks a
// repeat. Opening starts at 0, which selects the second window, so opening backwards needs -2 to
// reach the last. A swallowed press has its release swallowed too, once, even if the switcher
// closed in between; TapDisabled clears that record. Option-Tab, Tab and releasing option give
// Open 0, SelectionChanged 1 and Commit 1; the first Tab release is then swallowed and a second
// one passes.
const Script scripts[] = {
    {"OptionTabOpens", {{KeyDown{48, opt, false}, 1, swallow({Open{0}})}}, true},
    {"OptionShiftTabOpensBackwards", {{KeyDown{48, optShift, false}, 1, swallow({Open{-2}})}}, true},
    {"OptionCommandTabPasses", {{KeyDown{48, opt | SwitcherFlags::command, false}, 1, pass()}}, false},
    {"OptionControlTabPasses", {{KeyDown{48, opt | SwitcherFlags::control, false}, 1, pass()}}, false},
    {"TabAlonePasses", {{KeyDown{48, none, false}, 1, pass()}, {KeyUp{48}, 1.1, pass()}}, false},
    {"ShiftTabPasses", {{KeyDown{48, SwitcherFlags::shift, false}, 1, pass()}}, false},
    {"RepeatedOptionTabWhileClosedNeverOpens", {{KeyDown{48, opt, true}, 1, pass()}}, false},
    {"TabsMoveForwardAndBack",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {KeyDown{48, opt, false}, 1.2, swallow({SelectionChanged{1}})},
      {KeyDown{48, opt, true}, 1.3, swallow({SelectionChanged{2}})},
      {KeyDown{48, optShift, false}, 1.4, swallow({SelectionChanged{1}})}},
     true},
    {"ArrowsMove",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {KeyDown{123, opt, false}, 1.1, swallow({SelectionChanged{-1}})},
      {KeyDown{124, opt, false}, 1.2, swallow({SelectionChanged{0}})}},
     true},
    {"OtherKeyIsSwallowedWithItsKeyUp",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {KeyDown{0, opt, false}, 1.1, swallow()},
      {KeyUp{0}, 1.2, swallow()}},
     true},
    {"OptionReleaseCommitsAndTabUpIsSwallowedOnce",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {KeyDown{48, opt, false}, 1.1, swallow({SelectionChanged{1}})},
      {FlagsChanged{none}, 1.2, effect(Commit{1})},
      {KeyUp{48}, 1.3, swallow()},
      {KeyUp{48}, 1.4, pass()}},
     false},
    {"HeldTabRepeatsAfterCommitStaySwallowedAndDoNotReopen",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {FlagsChanged{none}, 1.1, effect(Commit{0})},
      {KeyDown{48, none, true}, 1.2, swallow()},
      {KeyDown{48, opt, true}, 1.3, swallow()}},
     false},
    {"EscapeCancelsAndItsKeyUpIsSwallowed",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {KeyDown{53, opt, false}, 1.1, swallow({Cancel{}})},
      {KeyUp{53}, 1.2, swallow()}},
     false},
    {"ReturnCommitsAndANewTabReopensAtZero",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {KeyDown{124, opt, false}, 1.1, swallow({SelectionChanged{1}})},
      {KeyDown{36, opt, false}, 1.2, swallow({Commit{1}})},
      {KeyDown{48, opt, false}, 1.3, swallow({Open{0}})}},
     true},
    {"KeypadEnterCommits",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})}, {KeyDown{76, opt, false}, 1.1, swallow({Commit{0}})}},
     false},
    {"RibbonShowsOnceAtTheDelay",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {Tick{}, 1.119, pass()},
      {Tick{}, 1.12, effect(ShowRibbon{})},
      {Tick{}, 1.5, pass()}},
     true},
    {"TapDisabledCancelsAndForgetsSwallowedKeys",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})},
      {TapDisabled{}, 1.1, effect(Cancel{})},
      {KeyUp{48}, 1.2, pass()}},
     false},
    {"PolledOptionStillHeldKeepsOpen",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})}, {FlagsPolled{opt}, 1.1, pass()}},
     true},
    {"PolledReleaseCommits",
     {{KeyDown{48, opt, false}, 1, swallow({Open{0}})}, {FlagsPolled{none}, 1.1, effect(Commit{0})}},
     false},
    {"PolledWhileClosedDoesNothing", {{FlagsPolled{none}, 1, pass()}, {TapDisabled{}, 1, pass()}}, false},
    {"OptionAloneChangesNothing", {{FlagsChanged{opt}, 1, pass()}, {FlagsChanged{none}, 1.1, pass()}}, false},
};

// GoogleTest builds the test's name from the row's, so row names must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Scripts, WindowSwitcherMachineScript, testing::ValuesIn(scripts),
                         [](const auto &info) { return std::string(info.param.name); });

struct SelectionRow {
    const char *name;
    int steps;
    int count;
    // Empty when there is no window to select.
    std::optional<int> index;
};

class SwitcherSelectionTable : public testing::TestWithParam<SelectionRow>
{
};

TEST_P(SwitcherSelectionTable, Index)
{
    EXPECT_EQ(SwitcherSelection::index(GetParam().steps, GetParam().count), GetParam().index);
}

// The index is (1 + steps) modulo count, brought into 0 to count - 1 for negative values too.
// Steps of -13 with 5 windows give -12, and adding 15 gives 3.
const SelectionRow selectionRows[] = {
    {"OpeningSelectsSecond", 0, 5, 1},
    {"BackwardOpeningSelectsLast", -2, 5, 4},
    {"OneWindow", -2, 1, 0},
    {"NoWindow", 0, 0, std::nullopt},
    {"ForwardWraps", 4, 5, 0},
    {"LeftFromOpeningSelectsFirst", -1, 5, 0},
    {"BackwardWrapsTwice", -13, 5, 3},
    {"TwoWindowsBackward", -2, 2, 1},
};

INSTANTIATE_TEST_SUITE_P(Rows, SwitcherSelectionTable, testing::ValuesIn(selectionRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SwitcherTapMappingTest, KeepsOnlyTheFourModifiers)
{
    using core::ModifierFlags;
    const ModifierFlags all = ModifierFlags::option | ModifierFlags::shift | ModifierFlags::command
        | ModifierFlags::control | ModifierFlags::capsLock | ModifierFlags::function | ModifierFlags::numericPad;
    // 15 is the four kept modifiers together; caps lock, function and numeric pad must leave no
    // bit behind, or exact comparisons of flags would fail.
    EXPECT_EQ(SwitcherTapMapping::flags(all), SwitcherFlags{15});
    EXPECT_EQ(SwitcherTapMapping::flags(ModifierFlags::capsLock | ModifierFlags::option), SwitcherFlags::option);

    platform::SwitchKeyTap::Event down{false, {core::HotkeyKeyEvent::Kind::KeyDown, 48, ModifierFlags::option, true}};
    EXPECT_EQ(SwitcherTapMapping::event(down), SwitcherEvent(KeyDown{48, opt, true}));
    platform::SwitchKeyTap::Event up{false, {core::HotkeyKeyEvent::Kind::KeyUp, 53, {}, false}};
    EXPECT_EQ(SwitcherTapMapping::event(up), SwitcherEvent(KeyUp{53}));
    platform::SwitchKeyTap::Event flags{false, {core::HotkeyKeyEvent::Kind::FlagsChanged, 58, ModifierFlags::shift, false}};
    EXPECT_EQ(SwitcherTapMapping::event(flags), SwitcherEvent(FlagsChanged{SwitcherFlags::shift}));
    // The leading true marks a disabled tap and decides alone; the key event beside it is left at
    // its defaults.
    EXPECT_EQ(SwitcherTapMapping::event({true, {}}), SwitcherEvent(TapDisabled{}));
}

struct LayoutRow {
    const char *name;
    int count;
    double width;
    // Columns, visible rows and panel size.
    SwitcherLayout expected;
};

class SwitcherLayoutTable : public testing::TestWithParam<LayoutRow>
{
};

TEST_P(SwitcherLayoutTable, Make)
{
    EXPECT_EQ(SwitcherLayout::make(GetParam().count, GetParam().width), GetParam().expected);
}

// A card takes 232 by 184, with gaps of 12 and 40 of padding in all. Seven windows at 1440 get
// five columns, 5 × 232 + 4 × 12 + 40 = 1248, and two rows, 2 × 184 + 12 + 40 = 420. Thirty would
// need six rows but show four, and the rest scrolls. A width that is too small or not a number
// still gives one column.
const LayoutRow layoutRows[] = {
    {"Empty", 0, 1440, {0, 0, QSizeF(280, 88)}},
    {"One", 1, 1440, {1, 1, QSizeF(272, 224)}},
    {"Seven", 7, 1440, {5, 2, QSizeF(1248, 420)}},
    {"ThirtyScrolls", 30, 1440, {5, 4, QSizeF(1248, 812)}},
    {"NarrowScreenOneColumn", 3, 200, {1, 3, QSizeF(272, 616)}},
    {"NotANumberWidth", 2, std::numeric_limits<double>::quiet_NaN(), {1, 2, QSizeF(272, 420)}},
};

INSTANTIATE_TEST_SUITE_P(Rows, SwitcherLayoutTable, testing::ValuesIn(layoutRows),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::dock
