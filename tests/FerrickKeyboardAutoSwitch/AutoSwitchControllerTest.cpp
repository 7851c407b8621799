/*
 * Checks that text typed in the wrong layout switches the keyboard, and with the typo fix on is
 * also retyped. Keystrokes enter through a fake observer, the controller judges the finished word,
 * and the results show in the fake injector's calls, the switcher's current layout and the list of
 * glances. Time, the frontmost program and the main queue are set by hand, so nothing depends on
 * real waiting. Switches made by hand have to be reported to the controller before it takes them
 * into account.
 */
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"

#include "FerrickKeyboard/KeyboardController.h"
#include "Platform/fake/FakeLayoutSwitcher.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick;
using namespace ferrick::autoswitch;
using platform::KeyboardLayout;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

const KeyboardLayout us{u("us"), u("English (US)")};
const KeyboardLayout de{u("de"), u("German")};
const KeyboardLayout ru{u("ru"), u("Russian")};
const KeyboardLayout ruMac{u("ru(mac)"), u("Russian (Macintosh)")};

// Starts on us, with ru ahead of ru(mac) in the default list. The controller is declared last, so
// it is destroyed before the services it was given.
struct ControllerFixture {
    explicit ControllerFixture(std::vector<KeyboardLayout> installed = {us, ru, ruMac}, bool enabled = true,
                               bool typoFix = false, bool trusted = true)
        : switcher(std::move(installed), u("us"))
        , injector(trusted)
    {
        // Both switches are stored before the controller is made, because it reads them when it
        // starts.
        if (enabled)
            defaults.setValue(AutoSwitchController::enabledKey, true);
        if (typoFix)
            defaults.setValue(AutoSwitchController::typoFixEnabledKey, true);
        keyboard.refresh();
        // Hears switches made by hand through the keyboard as well as automatic ones, so tests
        // that switch by hand first have to allow for those entries.
        keyboard.setOnSwitched([this](const KeyboardLayout &layout) { glances.push_back(layout.id); });
        controller = std::make_unique<AutoSwitchController>(
            AutoSwitchController::Services{observer, keyboard, injector, defaults, queue, [this] { return now; },
                                           [this] { return front; },
                                           [](const QString &word, LayoutLanguage language) {
                                               return language == LayoutLanguage::ru && word == u("привет");
                                           }},
            WrongLayoutHeuristic::standard());
    }

    platform::FakeLayoutSwitcher switcher;
    keyboard::KeyboardController keyboard{switcher};
    FakeKeystrokeObserver observer;
    FakeSyntheticInput injector;
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    double now = 100;
    qint32 front = 0;
    std::vector<QString> glances;
    std::unique_ptr<AutoSwitchController> controller;
};

TEST(AutoSwitchControllerTest, StartsFromTheStoredSwitches)
{
    ControllerFixture off({us, ru}, false);
    EXPECT_FALSE(off.controller->enabled());
    EXPECT_FALSE(off.controller->typoFixEnabled());
    EXPECT_FALSE(off.observer.isRunning);
    ControllerFixture on({us, ru}, true);
    EXPECT_TRUE(on.observer.isRunning);
}

TEST(AutoSwitchControllerTest, TurningOnTwiceStartsOnceAndWritesOnce)
{
    ControllerFixture f({us, ru}, false);
    int writes = 0;
    // Counts notifications: the second call finds the switch already on and must neither notify
    // nor start the observer again.
    core::Subscription s = f.controller->observeEnabled([&](const bool &) { ++writes; });
    f.controller->setEnabled(true);
    f.controller->setEnabled(true);
    EXPECT_EQ(f.observer.starts, 1);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(f.defaults.boolValue(AutoSwitchController::enabledKey), true);
    f.controller->setEnabled(false);
    EXPECT_FALSE(f.observer.isRunning);
}

TEST(AutoSwitchControllerTest, WithoutTypoFixOnlyTheLayoutSwitchesToTheFirstRussianOne)
{
    ControllerFixture f;
    // The space ends the word and sets off the decision. Both ru and ru(mac) would fit, and the
    // first in the list is taken.
    f.observer.type(u("ghbdtn "));
    EXPECT_TRUE(f.injector.calls.empty());
    EXPECT_EQ(f.switcher.currentID, u("ru"));
    EXPECT_EQ(f.glances, std::vector<QString>{u("ru")});
}

TEST(AutoSwitchControllerTest, WithTypoFixTheWordIsRetypedBeforeTheSwitch)
{
    ControllerFixture f({us, ru}, true, true);
    f.switcher.selectCalls.clear();
    f.observer.type(u("ghbdtn "));
    ASSERT_EQ(f.injector.calls.size(), 1u);
    // Seven characters are replaced, the six letters and the space already typed after them, so
    // the space is part of the new text too.
    EXPECT_EQ(f.injector.calls[0], std::make_pair(7, u("привет ")));
    EXPECT_EQ(f.switcher.currentID, u("ru"));
    // Ondrel's own typing is not taken for the person's until the queue turns.
    EXPECT_TRUE(f.observer.isInjecting());
    // The mark is lifted by a task on the main queue, not when the injector returns, so it still
    // stands while that task waits.
    f.queue.runPending();
    EXPECT_FALSE(f.observer.isInjecting());
}

TEST(AutoSwitchControllerTest, ACommaKeyInsideTheWordIsRetypedAsItsLetter)
{
    ControllerFixture f({us, ru}, true, true);
    f.observer.type(u("ghbdtn, "));
    ASSERT_EQ(f.injector.calls.size(), 1u);
    // The comma key carries a letter in the Russian layout, so it does not end the word: six
    // letters, the comma and the space make eight characters to replace.
    EXPECT_EQ(f.injector.calls[0], std::make_pair(8, u("приветб ")));
}

TEST(AutoSwitchControllerTest, WithoutAccessibilityTheLayoutStillSwitches)
{
    // The last argument leaves the injector without permission to type; switching the layout does
    // not need it.
    ControllerFixture f({us, ru}, true, true, false);
    f.observer.type(u("ghbdtn "));
    EXPECT_TRUE(f.injector.calls.empty());
    EXPECT_EQ(f.switcher.currentID, u("ru"));
}

TEST(AutoSwitchControllerTest, ARewriteStopsWhenAnotherProgramComesToTheFront)
{
    ControllerFixture f({us, ru}, true, true);
    KeyEvent key = KeyEvent::typing({});
    // The keys belong to program 42 while 43 is in front by the time of the rewrite. Retyping
    // would land in the wrong program, so it is dropped and only the layout changes.
    key.frontmostPID = 42;
    f.front = 43;
    for (const QString &c : QStringList{u("g"), u("h"), u("b"), u("d"), u("t"), u("n"), u(" ")}) {
        key.character = c;
        f.observer.emit(key);
    }
    EXPECT_TRUE(f.injector.calls.empty());
    EXPECT_EQ(f.switcher.currentID, u("ru"));
}

TEST(AutoSwitchControllerTest, AltBackspaceRightAfterASwitchSwitchesBackOnce)
{
    ControllerFixture f;
    f.observer.type(u("ghbdtn "));
    ASSERT_EQ(f.switcher.currentID, u("ru"));
    KeyEvent undo = KeyEvent::typing(u("\b"));
    undo.modifiers.rawValue = KeyModifiers::option;
    f.observer.emit(undo);
    EXPECT_EQ(f.switcher.currentID, u("us"));
    EXPECT_TRUE(f.injector.calls.empty());
    // The first undo used up the remembered switch, so the second finds nothing to take back, as
    // the two glances show.
    f.observer.emit(undo);
    EXPECT_EQ(f.switcher.currentID, u("us"));
    EXPECT_EQ(f.glances, (std::vector<QString>{u("ru"), u("us")}));
}

TEST(AutoSwitchControllerTest, AManualSwitchHoldsTheNextSecond)
{
    ControllerFixture f;
    f.keyboard.cycle();
    // The second step moves from ru to ru(mac). An automatic switch to Russian takes ru, so
    // staying on ru(mac) shows that none was made.
    f.keyboard.cycle();
    f.controller->noteManualSwitch();
    // Half a second is still inside the hold that noteManualSwitch began at 100.
    f.now += 0.5;
    f.observer.type(u("ghbdtn "));
    EXPECT_EQ(f.switcher.currentID, u("ru(mac)"));
    EXPECT_EQ(f.controller->policy().currentLanguage(), LayoutLanguage::ru);
}

struct CannotActCase {
    const char *name;
    std::vector<KeyboardLayout> installed;
    const char *current;
};

class AutoSwitchCannotActTest : public testing::TestWithParam<CannotActCase>
{};

TEST_P(AutoSwitchCannotActTest, NeitherRewritesNorSwitches)
{
    const CannotActCase &row = GetParam();
    ControllerFixture f(row.installed, true, true);
    f.keyboard.select(u(row.current));
    f.controller->noteManualSwitch();
    // Selecting de by hand in the second row leaves a glance of its own, which must not be taken
    // for an automatic switch.
    f.glances.clear();
    // Moves past the hold after a manual switch, so that the layouts alone are the reason nothing
    // happens.
    f.now += 5;
    f.observer.type(u("ghbdtn "));
    EXPECT_TRUE(f.injector.calls.empty());
    EXPECT_TRUE(f.glances.empty());
    // Nothing was committed: no undo waits.
    EXPECT_EQ(f.controller->policy().lastAutoFlipOrigin(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, AutoSwitchCannotActTest,
                         testing::Values(CannotActCase{"NoRussianLayout", {us, de}, "us"},
                                         CannotActCase{"GermanCurrent", {us, de, ru}, "de"}),
                         [](const testing::TestParamInfo<CannotActCase> &info) { return info.param.name; });

TEST(AutoSwitchControllerTest, SyncingFromALayoutOfNoLanguageKeepsTheLanguage)
{
    ControllerFixture f({us, de, ru});
    f.keyboard.select(u("ru"));
    f.controller->syncLanguageFromSystem();
    f.keyboard.select(u("de"));
    // German is not one of the languages told apart here, so this sync finds none and the Russian
    // from the sync before it stays.
    f.controller->syncLanguageFromSystem();
    EXPECT_EQ(f.controller->policy().currentLanguage(), LayoutLanguage::ru);
}

} // namespace
