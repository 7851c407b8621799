/*
 * Checks how the controller picks, switches and reports keyboard layouts, over a fake switcher
 * that holds the system's state. The controller knows no layouts until refresh reads them; after
 * that cycle and select ask the switcher to change, and a change that succeeds updates the current
 * layout and calls the switched callback. The tests compare three things: the calls the switcher
 * received, the controller's current layout, and the callbacks heard. The last test covers the
 * stored hotkey on its own.
 */
#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboard/KeyboardHotkeySettings.h"

#include "Platform/fake/FakeLayoutSwitcher.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ferrick;
using keyboard::KeyboardController;
using platform::FakeLayoutSwitcher;
using platform::KeyboardLayout;

namespace {

const KeyboardLayout A{QStringLiteral("us"), QStringLiteral("English (US)")};
const KeyboardLayout B{QStringLiteral("ru"), QStringLiteral("Russian")};
const KeyboardLayout C{QStringLiteral("de"), QStringLiteral("German")};

// The controller refers to the switcher, so the switcher is declared first and outlives it. The
// callback captures this, so a fixture must stay where it was built.
struct Fixture {
    explicit Fixture(std::vector<KeyboardLayout> installed, QString currentID)
        : switcher(std::move(installed), std::move(currentID))
    {
        controller.setOnSwitched([this](const KeyboardLayout &layout) { switched.push_back(layout); });
    }
    FakeLayoutSwitcher switcher;
    KeyboardController controller{switcher};
    std::vector<KeyboardLayout> switched;
};

struct CycleCase {
    const char *name;
    std::vector<KeyboardLayout> installed;
    QString systemCurrent;
    // Empty when cycling must leave the layout alone.
    std::optional<KeyboardLayout> target;
};

class KeyboardCycleTest : public testing::TestWithParam<CycleCase>
{};

TEST_P(KeyboardCycleTest, SwitchesToTheNextLayout)
{
    const CycleCase &row = GetParam();
    Fixture f(row.installed, row.systemCurrent);
    // Without this the controller's list would be empty and cycle would do nothing in all rows.
    f.controller.refresh();
    // Kept for the rows without a target, where the current layout must be the same afterwards,
    // even if there was none.
    const std::optional<KeyboardLayout> before = f.controller.current();
    f.controller.cycle();
    if (row.target) {
        EXPECT_EQ(f.switcher.selectCalls, QStringList{row.target->id});
        EXPECT_EQ(f.controller.current(), row.target);
        EXPECT_EQ(f.switched, std::vector<KeyboardLayout>{*row.target});
    } else {
        EXPECT_TRUE(f.switcher.selectCalls.isEmpty());
        EXPECT_EQ(f.controller.current(), before);
        EXPECT_TRUE(f.switched.empty());
    }
}

// The next layout is the one after the current in list order, wrapping at the end: from ru in us,
// ru, de it is de, and from de it is us. A current layout outside the list has no position, so
// cycling starts at the first. With a single layout the next would be itself, so the switcher is
// not called.
INSTANTIATE_TEST_SUITE_P(
    Rows, KeyboardCycleTest,
    testing::Values(CycleCase{"MiddleGoesToLast", {A, B, C}, QStringLiteral("ru"), C},
                    CycleCase{"LastWrapsToFirst", {A, B, C}, QStringLiteral("de"), A},
                    // The current layout is not in the list (a mode of an input method).
                    CycleCase{"UnknownCurrentGoesToFirst", {A, B}, QStringLiteral("ibus"), A},
                    CycleCase{"NoCurrentGoesToFirst", {A, B}, QString(), A},
                    CycleCase{"OneLayoutStays", {A}, QStringLiteral("us"), std::nullopt},
                    CycleCase{"NoLayoutsStay", {}, QString(), std::nullopt}),
    [](const testing::TestParamInfo<CycleCase> &info) { return info.param.name; });

TEST(KeyboardControllerTest, StartsEmptyAndCyclesNowhereBeforeTheFirstRefresh)
{
    // The switcher already has both layouts, which shows that the controller does not read them by
    // itself when it is made.
    Fixture f({A, B}, QStringLiteral("us"));
    EXPECT_TRUE(f.controller.layouts().empty());
    EXPECT_EQ(f.controller.current(), std::nullopt);
    f.controller.cycle();
    f.controller.select(QStringLiteral("ru"));
    EXPECT_TRUE(f.switcher.selectCalls.isEmpty());
}

// Another program switched the layout after the controller last read it:
// the first switch of its own goes on from the layout the keyboard has now,
// and a layout the keyboard no longer has is selected again. When the system
// then reports no layout of the list, the one last known stands.
TEST(KeyboardControllerTest, SwitchesFromTheLayoutTheKeyboardHasAfterASwitchElsewhere)
{
    struct Row {
        const char *name;
        QString switchedElsewhereTo;
        std::function<void(KeyboardController &)> act;
        QStringList selectCalls;
        std::optional<KeyboardLayout> current;
    };
    const Row rows[] = {
        {"cycle after a switch to the next", QStringLiteral("ru"), [](auto &c) { c.cycle(); },
         {QStringLiteral("de")}, C},
        {"cycle after a switch to the last", QStringLiteral("de"), [](auto &c) { c.cycle(); },
         {QStringLiteral("us")}, A},
        {"select the layout last known", QStringLiteral("ru"), [](auto &c) { c.select(QStringLiteral("us")); },
         {QStringLiteral("us")}, A},
        {"select the layout switched to elsewhere", QStringLiteral("ru"),
         [](auto &c) { c.select(QStringLiteral("ru")); }, {}, B},
        {"cycle while the system reports none of the list", QStringLiteral("ibus"), [](auto &c) { c.cycle(); },
         {QStringLiteral("ru")}, B},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f({A, B, C}, QStringLiteral("us"));
        f.controller.refresh();
        // Only the system's side changes and no refresh follows, so the controller still believes
        // in us when the row acts. Cycling after a move to ru must therefore give de; counting
        // from the stale us would give ru. With ibus, which is not listed, it does count from us
        // and gives ru.
        f.switcher.currentID = row.switchedElsewhereTo;
        row.act(f.controller);
        EXPECT_EQ(f.switcher.selectCalls, row.selectCalls);
        EXPECT_EQ(f.controller.current(), row.current);
        // The callback tells of the controller's own switches only. Selecting ru when the keyboard
        // already has it updates the current layout without a call or a callback.
        EXPECT_EQ(f.switched.size(), size_t(row.selectCalls.size()));
    }
}

TEST(KeyboardControllerTest, ARefusedSwitchChangesNothing)
{
    Fixture f({A, B}, QStringLiteral("us"));
    f.controller.refresh();
    f.switcher.refusesSelection = true;
    f.controller.cycle();
    f.controller.select(QStringLiteral("ru"));
    // The fake records refused attempts too, so both requests did reach the switcher; the current
    // layout and the callback wait for its consent.
    EXPECT_EQ(f.switcher.selectCalls.size(), 2);
    EXPECT_EQ(f.controller.current(), A);
    EXPECT_TRUE(f.switched.empty());
}

TEST(KeyboardControllerTest, SelectsOnlyListedLayoutsThatAreNotCurrent)
{
    Fixture f({A, B}, QStringLiteral("us"));
    f.controller.refresh();
    f.controller.select(QStringLiteral("us"));
    // The German layout is not installed in this fixture, so the request ends in the controller
    // and never reaches the switcher.
    f.controller.select(QStringLiteral("de"));
    EXPECT_TRUE(f.switcher.selectCalls.isEmpty());
    f.controller.select(QStringLiteral("ru"));
    EXPECT_EQ(f.switcher.selectCalls, QStringList{QStringLiteral("ru")});
    EXPECT_EQ(f.controller.current(), B);
    EXPECT_EQ(f.switched, std::vector<KeyboardLayout>{B});
}

TEST(KeyboardControllerTest, RefreshNotifiesOnlyRealChangesAndListBeforeCurrent)
{
    Fixture f({A, B}, QStringLiteral("us"));
    std::vector<QString> heard;
    core::Subscription layouts = f.controller.observeLayouts([&](const auto &) { heard.push_back(QStringLiteral("layouts")); });
    core::Subscription current = f.controller.observeCurrent([&](const auto &layout) {
        // The list is new by the time the current layout changes.
        EXPECT_EQ(f.controller.layouts().size(), 2u);
        heard.push_back(QStringLiteral("current ") + (layout ? layout->id : QString()));
    });
    f.controller.refresh();
    // Nothing changed since the first refresh, so the second adds nothing to what was heard.
    f.controller.refresh();
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("layouts"), QStringLiteral("current us")}));
    // A refresh that finds a current layout is not a switch: observers hear of it, the switched
    // callback does not.
    EXPECT_TRUE(f.switched.empty());
    // A renamed layout is a change although its id stays.
    f.switcher.installed[0].localizedName = QStringLiteral("English");
    f.controller.refresh();
    // The renamed entry is also the current layout, so the list and the current layout both notify
    // again: two from before and two now.
    EXPECT_EQ(heard.size(), 4u);
}

TEST(KeyboardHotkeySettingsTest, DefaultsToControlAltSuperSpace)
{
    // The store is empty, so the first values read are the built-in defaults.
    platform::MemoryDefaultsStore defaults;
    const auto settings = keyboard::KeyboardHotkeySettings::make(defaults);
    EXPECT_EQ(settings->keyCode(), 49);
    EXPECT_EQ(settings->modifiers(), core::ModifierFlags{0x1C0000});
    settings->setBinding(0, core::ModifierFlags::command);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("ferrick.keyboard.hotkey.keyCode")), 0);
}

} // namespace
