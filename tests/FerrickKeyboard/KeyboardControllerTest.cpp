#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboard/KeyboardHotkeySettings.h"

#include "Platform/fake/FakeLayoutSwitcher.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick;
using keyboard::KeyboardController;
using platform::FakeLayoutSwitcher;
using platform::KeyboardLayout;

namespace {

const KeyboardLayout A{QStringLiteral("us"), QStringLiteral("English (US)")};
const KeyboardLayout B{QStringLiteral("ru"), QStringLiteral("Russian")};
const KeyboardLayout C{QStringLiteral("de"), QStringLiteral("German")};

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
    std::optional<KeyboardLayout> target;
};

class KeyboardCycleTest : public testing::TestWithParam<CycleCase>
{};

TEST_P(KeyboardCycleTest, SwitchesToTheNextLayout)
{
    const CycleCase &row = GetParam();
    Fixture f(row.installed, row.systemCurrent);
    f.controller.refresh();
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
    Fixture f({A, B}, QStringLiteral("us"));
    EXPECT_TRUE(f.controller.layouts().empty());
    EXPECT_EQ(f.controller.current(), std::nullopt);
    f.controller.cycle();
    f.controller.select(QStringLiteral("ru"));
    EXPECT_TRUE(f.switcher.selectCalls.isEmpty());
}

TEST(KeyboardControllerTest, CyclesFromTheLayoutItLastKnewNotTheSystems)
{
    Fixture f({A, B, C}, QStringLiteral("us"));
    f.controller.refresh();
    // A switch made elsewhere is not seen until the next refresh.
    f.switcher.currentID = QStringLiteral("ru");
    f.controller.cycle();
    EXPECT_EQ(f.controller.current(), B);
}

TEST(KeyboardControllerTest, ARefusedSwitchChangesNothing)
{
    Fixture f({A, B}, QStringLiteral("us"));
    f.controller.refresh();
    f.switcher.refusesSelection = true;
    f.controller.cycle();
    f.controller.select(QStringLiteral("ru"));
    EXPECT_EQ(f.switcher.selectCalls.size(), 2);
    EXPECT_EQ(f.controller.current(), A);
    EXPECT_TRUE(f.switched.empty());
}

TEST(KeyboardControllerTest, SelectsOnlyListedLayoutsThatAreNotCurrent)
{
    Fixture f({A, B}, QStringLiteral("us"));
    f.controller.refresh();
    f.controller.select(QStringLiteral("us"));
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
    f.controller.refresh();
    EXPECT_EQ(heard, (std::vector<QString>{QStringLiteral("layouts"), QStringLiteral("current us")}));
    EXPECT_TRUE(f.switched.empty());
    // A renamed layout is a change although its id stays.
    f.switcher.installed[0].localizedName = QStringLiteral("English");
    f.controller.refresh();
    EXPECT_EQ(heard.size(), 4u);
}

TEST(KeyboardHotkeySettingsTest, DefaultsToControlAltSuperSpace)
{
    platform::MemoryDefaultsStore defaults;
    const auto settings = keyboard::KeyboardHotkeySettings::make(defaults);
    EXPECT_EQ(settings->keyCode(), 49);
    EXPECT_EQ(settings->modifiers(), core::ModifierFlags{0x1C0000});
    settings->setBinding(0, core::ModifierFlags::command);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("ferrick.keyboard.hotkey.keyCode")), 0);
}

} // namespace
