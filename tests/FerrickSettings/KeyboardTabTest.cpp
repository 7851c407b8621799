/*
 * Drives a real KeyboardTab on top of the real keyboard controller, auto-switch controller and
 * hotkey settings, with fakes beneath them for the layout switcher, the key observer, synthetic
 * input, the clock, the queue and stored defaults. The fixture hands the tab callbacks that read
 * its two grant flags and bump its counters, so a test sets a flag, acts on the tab, then checks
 * both the page and what reached the controllers. Parts of the page are looked up by name, and a
 * null control means the part is not there. One test saves a picture instead, and the last steps
 * the row animations by hand.
 */
#include "FerrickSettings/KeyboardTab.h"
#include "TargetPaths.h"

#include "FerrickSettings/HotkeyRecorderModel.h"
#include "FerrickSettings/HotkeyRecorderView.h"

#include "FerrickCore/HotkeyCombination.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSTokens.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboard/KeyboardHotkeySettings.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"
#include "Platform/fake/FakeLayoutSwitcher.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace ferrick;
using settings::KeyboardTab;

namespace {

// Decodes as UTF-8, which the check mark and the long dash in the expected texts need; read as
// Latin-1, each would turn into several characters.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class KeyboardTabTest : public testing::Test
{
protected:
    // The callbacks capture the fixture, so a tab built from these inputs must not outlive it.
    // Each test keeps its tab, or the host widget that owns it, local to the test body.
    KeyboardTab::Inputs inputs(bool withAutoSwitch)
    {
        KeyboardTab::Inputs in;
        in.controller = &controller;
        in.hotkey = hotkey.get();
        // Null is how a test asks for the page without its auto-switch part.
        in.autoSwitch = withAutoSwitch ? autoSwitch.get() : nullptr;
        // Counting alone would leave the layout as it was, so the callback cycles the controller
        // too. A click then shows in the count, in the switcher's current ID and in the tab's own
        // list.
        in.onCycle = [this] { controller.cycle(); ++cycles; };
        // Reads the flag when called instead of copying it, so a test can change a grant while the
        // tab is open.
        in.inputMonitoringGranted = [this] { return inputMonitoring; };
        in.accessibilityGranted = [this] { return accessibility; };
        in.requestInputMonitoring = [this] { ++inputMonitoringRequests; };
        in.requestAccessibility = [this] { ++accessibilityRequests; };
        return in;
    }

    // Two layouts, so one cycle from us lands on ru; their order is also the row order, English 0
    // and Russian 1. The members below lean on earlier ones (controller on switcher, hotkey on
    // defaults, queue on clock, autoSwitch on several), and C++ builds them in declaration order
    // and destroys them in reverse, so keep this order.
    platform::FakeLayoutSwitcher switcher{{{u("us"), u("English (US)")}, {u("ru"), u("Russian")}}, u("us")};
    keyboard::KeyboardController controller{switcher};
    platform::MemoryDefaultsStore defaults;
    std::unique_ptr<core::RecordedHotkeySettings> hotkey = keyboard::KeyboardHotkeySettings::make(defaults);
    autoswitch::FakeKeystrokeObserver observer;
    autoswitch::FakeSyntheticInput injector{true};
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    std::unique_ptr<autoswitch::AutoSwitchController> autoSwitch = std::make_unique<autoswitch::AutoSwitchController>(
        autoswitch::AutoSwitchController::Services{observer, controller, injector, defaults, queue, [] { return 0.0; },
                                                   [] { return qint32(0); }, {}},
        autoswitch::WrongLayoutHeuristic::standard());
    bool inputMonitoring = false;
    bool accessibility = true;
    int cycles = 0;
    int inputMonitoringRequests = 0;
    int accessibilityRequests = 0;
};

TEST_F(KeyboardTabTest, ListsTheLayoutsMarksTheCurrentOneAndSwitchCycles)
{
    KeyboardTab tab(inputs(false));
    tab.appeared();
    EXPECT_EQ(tab.currentLayoutText(), u("English (US)"));
    EXPECT_EQ(tab.listedLayouts(), (QStringList{u("✓ English (US)"), u("Russian")}));
    tab.switchButton()->click();
    EXPECT_EQ(cycles, 1);
    EXPECT_EQ(switcher.currentID, u("ru"));
    // The list follows the controller at once.
    EXPECT_EQ(tab.currentLayoutText(), u("Russian"));
    EXPECT_EQ(tab.listedLayouts(), (QStringList{u("English (US)"), u("✓ Russian")}));
    // Without auto-switch the page ends with the recorder.
    EXPECT_EQ(tab.control(u("autoSwitch")), nullptr);
}

TEST_F(KeyboardTabTest, WithoutACurrentLayoutShowsADashAndMarksNothing)
{
    // An ID that is in neither listed layout: the tab must cope with a current layout it cannot
    // name, and still list both rows.
    switcher.currentID = u("ibus");
    KeyboardTab tab(inputs(false));
    tab.appeared();
    EXPECT_EQ(tab.currentLayoutText(), u("—"));
    EXPECT_EQ(tab.listedLayouts(), (QStringList{u("English (US)"), u("Russian")}));
}

TEST_F(KeyboardTabTest, ARecordedShortcutIsStoredAndTheRecorderShowsIt)
{
    KeyboardTab tab(inputs(false));
    int changes = 0;
    hotkey->setOnChanged([&] { ++changes; });
    // Feeds the recorder's model directly, so no key events or focus are needed. The one choice
    // must arrive once, as two stored integers: 40 for the key and 0xC0000 for the two modifiers
    // together.
    tab.recorder()->model().choose(core::HotkeyCombination(u("K"), core::ModifierFlags::control | core::ModifierFlags::option));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults.integerValue(u("ferrick.keyboard.hotkey.keyCode")), 40);
    EXPECT_EQ(defaults.integerValue(u("ferrick.keyboard.hotkey.modifiers")), 0xC0000);
    EXPECT_EQ(tab.recorder()->model().chipText(), u("Ctrl+Alt+K"));
}

TEST_F(KeyboardTabTest, TheSwitchesAskForTheirGrantsAndShowTheLinks)
{
    KeyboardTab tab(inputs(true));
    tab.appeared();
    EXPECT_NE(tab.control(u("autoSwitch")), nullptr);
    EXPECT_EQ(tab.control(u("typoFix")), nullptr);
    // Input monitoring starts out missing, so this one call must both make the request and bring
    // up the link.
    tab.setAutoSwitchOn(true);
    EXPECT_TRUE(autoSwitch->enabled());
    EXPECT_TRUE(observer.isRunning);
    EXPECT_EQ(inputMonitoringRequests, 1);
    EXPECT_NE(tab.control(u("inputMonitoringLink")), nullptr);
    ASSERT_NE(tab.control(u("typoFix")), nullptr);

    // Trusted: turning typo fix on asks nothing and shows no warning.
    tab.setTypoFixOn(true);
    EXPECT_TRUE(autoSwitch->typoFixEnabled());
    EXPECT_EQ(accessibilityRequests, 0);
    EXPECT_EQ(tab.control(u("accessibilityLink")), nullptr);
    accessibility = false;
    // The request belongs to the act of turning on, so the switch has to go off and on again for
    // the lost grant to be noticed.
    tab.setTypoFixOn(false);
    tab.setTypoFixOn(true);
    EXPECT_EQ(accessibilityRequests, 1);
    EXPECT_NE(tab.control(u("accessibilityLink")), nullptr);

    // Off: no link, no typo-fix part, though typo fix stays on in the controller.
    tab.setAutoSwitchOn(false);
    EXPECT_EQ(tab.control(u("inputMonitoringLink")), nullptr);
    EXPECT_EQ(tab.control(u("typoFix")), nullptr);
    EXPECT_TRUE(autoSwitch->typoFixEnabled());
}

// Space on either switch changes the section around it in place: the switch
// pressed is the same object and keeps the focus, while the typo-fix part and
// the links come and go beside it.
TEST_F(KeyboardTabTest, SpaceOnASwitchKeepsItAndItsFocus)
{
    accessibility = false;
    KeyboardTab tab(inputs(true));
    tab.show();
    // Without an active window QApplication::focusWidget() would not report the switch, and the
    // focus checks below would fail for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    QAbstractButton *autoSwitchControl = tab.control(u("autoSwitch"));
    ASSERT_NE(autoSwitchControl, nullptr);
    autoSwitchControl->setFocus(Qt::TabFocusReason);
    QTest::keyClick(autoSwitchControl, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(autoSwitch->enabled());
    EXPECT_EQ(tab.control(u("autoSwitch")), autoSwitchControl) << "the switch was made anew";
    EXPECT_EQ(QApplication::focusWidget(), autoSwitchControl);
    EXPECT_NE(tab.control(u("inputMonitoringLink")), nullptr);

    QAbstractButton *typoFix = tab.control(u("typoFix"));
    ASSERT_NE(typoFix, nullptr);
    typoFix->setFocus(Qt::TabFocusReason);
    QTest::keyClick(typoFix, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(autoSwitch->typoFixEnabled());
    EXPECT_EQ(tab.control(u("typoFix")), typoFix) << "the switch was made anew";
    EXPECT_EQ(tab.control(u("autoSwitch")), autoSwitchControl);
    EXPECT_EQ(QApplication::focusWidget(), typoFix);
    EXPECT_NE(tab.control(u("accessibilityLink")), nullptr);

    autoSwitchControl->setFocus(Qt::TabFocusReason);
    QTest::keyClick(autoSwitchControl, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(tab.control(u("typoFix")), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), autoSwitchControl);
}

TEST_F(KeyboardTabTest, SavesTheTabAsItLooks)
{
    design::DSFontRegistry::registerBundled();
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(12, 12, 12, 12);
    // Adding the tab to the layout makes the host its parent, so the host deletes it; the host is
    // a local and goes before the fixture's members do.
    auto *tab = new KeyboardTab(inputs(true));
    layout->addWidget(tab);
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    // Paints the margin in the theme's background colour, since the tab covers only the area
    // inside the 12-pixel margins.
    palette.setColor(QPalette::Window, design::DesignScope::environment(&host).themeColor(design::DSColor::bg));
    host.setPalette(palette);
    host.resize(480, 640);
    host.show();
    QApplication::processEvents();
    tab->setAutoSwitchOn(true);
    tab->setTypoFixOn(true);
    QApplication::processEvents();
    const QString directory = QStringLiteral(ONDREL_SETTINGS_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    // Passes once the picture is written; it is not compared with any reference.
    ASSERT_TRUE(host.grab().toImage().save(directory + QStringLiteral("/keyboard-tab.png")));
}

} // namespace

namespace {

// A switch of layout moves the mark between the same rows: the new current
// row eases in over 0.2 s (ease-out) while the old one eases out, and no
// animation runs afterwards. With reduced motion the mark moves at once.
TEST_F(KeyboardTabTest, TheCurrentRowEasesInOverTwoTenthsOfASecond)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        // The first pass leaves the switcher on ru, so the second has to be put back to us before
        // its tab is built.
        switcher.currentID = u("us");
        KeyboardTab::Inputs in = inputs(false);
        in.reducesMotion = [reduce] { return reduce; };
        KeyboardTab tab(std::move(in));
        tab.resize(360, 420);
        tab.show();
        QApplication::processEvents();
        // Taken before the click, so that the check after it can tell a kept row from a rebuilt
        // one.
        QVariantAnimation *russian = tab.layoutMotion(1);
        QVariantAnimation *english = tab.layoutMotion(0);
        ASSERT_TRUE(russian && english);
        tab.switchButton()->click();
        EXPECT_EQ(tab.layoutMotion(1), russian) << "the rows stay; only the mark moves";
        if (reduce) {
            EXPECT_NE(russian->state(), QAbstractAnimation::Running);
            EXPECT_DOUBLE_EQ(russian->currentValue().toDouble(), 1.0);
            EXPECT_DOUBLE_EQ(english->currentValue().toDouble(), 0.0);
            continue;
        }
        ASSERT_EQ(russian->state(), QAbstractAnimation::Running);
        EXPECT_EQ(russian->duration(), 200);
        // Sets the time by hand, so the result does not depend on how fast the test runs.
        // Half-way, a straight line would give exactly 0.5; easing out is ahead of that, so the
        // new row is above 0.5 and the old one below it.
        russian->setCurrentTime(100);
        english->setCurrentTime(100);
        EXPECT_GT(russian->currentValue().toDouble(), 0.5);
        EXPECT_LT(russian->currentValue().toDouble(), 1.0);
        EXPECT_LT(english->currentValue().toDouble(), 0.5);
        // Reaching the full 200 ms ends a Qt animation that does not loop, hence the Stopped state
        // below.
        russian->setCurrentTime(200);
        english->setCurrentTime(200);
        EXPECT_EQ(russian->state(), QAbstractAnimation::Stopped);
        EXPECT_DOUBLE_EQ(russian->currentValue().toDouble(), 1.0);
        EXPECT_DOUBLE_EQ(english->currentValue().toDouble(), 0.0);
        EXPECT_EQ(tab.listedLayouts(), (QStringList{u("English (US)"), u("✓ Russian")}));
    }
}

} // namespace
