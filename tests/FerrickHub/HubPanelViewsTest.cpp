/*
 * Drives the hub panel's widgets against a real model and availability store and checks geometry,
 * tabs, pages, focus order and accessible names. PanelFixture wires the model, store and shutdown
 * confirmation together and supplies simple pages. Cases change the model, the store or the module
 * activity, or press keys and buttons, then read back the widgets, the model or the fixture's
 * counters. The keyboard fixtures add a shown, active window, which focus handling needs. The
 * screenshot cases render the panel to image files and check only that saving worked.
 */
#include "FerrickHub/HubPanelContentProvider.h"
#include "TargetPaths.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubScrollArea.h"
#include "FerrickHub/HubSettingsView.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/HubTabStrip.h"
#include "FerrickHub/HubUnavailableView.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"
#include "FerrickHub/ModulesSettingsSection.h"
#include "FerrickHub/OverviewTab.h"
#include "FerrickHub/PanelShell.h"

#include "FerrickDesign/DSEmptyState.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSMenuChip.h"
#include "FerrickDesign/DSPageHeader.h"
#include "FerrickDesign/DSSettingsChoice.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "Platform/fake/CaptureLogSink.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QVariantAnimation>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDir>
#include <QKeyEvent>
#include <QShortcut>
#include <QTest>

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

using platform::MemoryDefaultsStore;

// One line of the table: the inputs to forSurface() and what must come out. An empty reserve
// stands for a host that gives none.
struct InsetsRow {
    const char *name;
    core::HubSurfaceID surface;
    bool flush;
    std::optional<double> reserve;
    PanelInsets expected;
    double column;
};

class PanelInsetsTest : public ::testing::TestWithParam<InsetsRow>
{
};

TEST_P(PanelInsetsTest, FollowTheSurface)
{
    const InsetsRow &row = GetParam();
    const PanelInsets insets = PanelInsets::forSurface(row.surface, row.flush, row.reserve);
    EXPECT_EQ(insets, row.expected);
    EXPECT_DOUBLE_EQ(insets.column(), row.column);
}

// Without a reserve the notch's first inset is 40; a reserve of 32 replaces it. The flush flag
// changes nothing on the notch, while on the floating island it takes the third inset from 8 to 0
// and the column from 12 to 20. The lambda at the end turns each row's name into part of a test
// name, so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelInsetsTest,
    ::testing::Values(
        InsetsRow{"NotchWithoutReserve", core::HubSurfaceID::Notch, false, {}, {40, 15, 0, 0, 24, 0}, 35},
        InsetsRow{"NotchWithReserve", core::HubSurfaceID::Notch, false, 32, {32, 15, 0, 0, 24, 0}, 35},
        InsetsRow{"NotchIgnoresFlush", core::HubSurfaceID::Notch, true, {}, {40, 15, 0, 0, 24, 0}, 35},
        InsetsRow{"FloatingPlate", core::HubSurfaceID::FloatingIsland, false, {}, {0, 0, 8, 8, 10, 12}, 12},
        InsetsRow{"FlushPlate", core::HubSurfaceID::FloatingIsland, true, {}, {0, 0, 0, 8, 10, 0}, 20}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PanelShellTest, RowsFollowTheHostsSurface)
{
    QWidget host;
    // The shell takes its surface from dynamic properties on its host, so they are set before it
    // is built.
    host.setProperty("hubSurfaceID", QStringLiteral("notch"));
    host.setProperty("hubNotchReserve", 32.0);
    auto *strip = new QWidget;
    auto *content = new QWidget;
    auto *shell = new PanelShell(strip, content, nullptr, &host);
    shell->setGeometry(0, 0, 500, 400);
    host.show();
    // The column of 35 comes off both sides, 500 - 2 * 35 = 430, and the strip starts right under
    // the reserve of 32.
    EXPECT_EQ(strip->geometry(), QRect(35, 32, 430, 44));
    EXPECT_EQ(content->geometry().top(), 32 + 44 + 1 + 8);
    // QRect::bottom() is top + height - 1, hence the + 1 to get the true edge.
    EXPECT_EQ(content->geometry().bottom() + 1, 400 - 8) << "without a footer the page reaches the plate less 8";

    host.setProperty("hubSurfaceID", QStringLiteral("floatingIsland"));
    // An invalid QVariant removes a dynamic property, so the host no longer gives a reserve.
    host.setProperty("hubNotchReserve", QVariant());
    // Asked for by hand, so that the changed properties show in the geometry checked next.
    shell->relayout();
    // The plate sits 8 inside the 500 by 400 shell on every side. The strip adds the floating
    // column of 12 to that, which gives x = 20 and a width of 500 - 2 * 20 = 460.
    EXPECT_EQ(shell->plateRect(), QRectF(8, 8, 484, 384));
    EXPECT_EQ(strip->geometry(), QRect(20, 16, 460, 44));

    auto *footer = new QWidget;
    footer->setFixedHeight(12);
    auto *withFooter = new PanelShell(new QWidget, new QWidget, footer, &host);
    withFooter->setGeometry(0, 0, 500, 400);
    // The host is already on screen, and Qt does not show a child added after that by itself.
    withFooter->show();
    EXPECT_EQ(footer->geometry().bottom() + 1, 400 - 8 - 10) << "the footer ends 10 above the plate's bottom";
}

/// A panel model over a store, with every feature unless told otherwise.
class PanelFixture : public ::testing::Test
{
protected:
    // Members are built in declaration order, model before store, so the model gets the store only
    // in the body, when both exist.
    explicit PanelFixture(HubPanelFeatures features = HubPanelFeatures::everything())
        : model(features)
        , store(defaults, features.modules)
    {
        model.setModuleAvailability(&store);
    }

    // The callbacks capture this, so a panel made from these inputs must not call them once the
    // fixture is gone. A case may change the returned value before it builds its panel.
    HubTabPanelInputs inputs()
    {
        HubTabPanelInputs in;
        in.panel = &model;
        in.moduleAvailability = &store;
        in.moduleShutdown = &shutdown;
        in.onDismiss = [this] { ++dismissals; };
        in.onShelfActiveChanged = [this](bool active) { shelfActive.push_back(active); };
        for (HubTab tab : core::allCases<HubTab>()) {
            // The Overview gets no factory; the panel shows an OverviewTab for it. Every other
            // page carries its tab's title as object name, which is how a case recognises it.
            if (tab != HubTab::Overview)
                in.tabPages[tab] = [tab] {
                    auto *page = new QWidget;
                    page->setObjectName(HubTabs::title(tab));
                    return page;
                };
        }
        return in;
    }

    MemoryDefaultsStore defaults;
    HubPanelModel model;
    ModuleAvailabilityStore store;
    ModuleActivity activity;
    // The lambda reads the activity member on each call, so a case can mark a module busy after
    // the fixture is built.
    ModuleShutdownConfirmation shutdown{store, [this] { return activity; }};
    int dismissals = 0;
    // Keeps each reported value in order, so a missing or repeated report shows up in a
    // comparison.
    std::vector<bool> shelfActive;
};

using HubTabStripTest = PanelFixture;

TEST_F(HubTabStripTest, ButtonsAndShortcutsFollowTheVisibleTabs)
{
    HubTabStrip strip(model, [] {}, true);
    ASSERT_EQ(strip.tabs().size(), 11u);
    EXPECT_EQ(strip.tabButton(HubTab::Overview)->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    // Eleven tabs meet ten digits: Previews is tenth and gets Ctrl+0, Permissions is last and gets
    // none.
    EXPECT_EQ(strip.tabButton(HubTab::Previews)->shortcut(), QKeySequence(QStringLiteral("Ctrl+0")));
    EXPECT_TRUE(strip.tabButton(HubTab::Permissions)->shortcut().isEmpty());
    EXPECT_EQ(strip.tabButton(HubTab::Notes)->toolTip(), "Show Notes");
    EXPECT_EQ(strip.tabButton(HubTab::Notes)->accessibleName(), "Notes");

    store.setEnabled(HubModule::Notes, false);
    store.setEnabled(HubModule::Dictation, false);
    ASSERT_EQ(strip.tabs().size(), 9u);
    EXPECT_EQ(strip.tabButton(HubTab::Notes), nullptr);
    // The numbers go by position among the visible tabs and are not tied to a tab: with Notes and
    // Dictation gone, Clipboard moves from fifth to third, and Permissions from eleventh to ninth,
    // which gives it a shortcut.
    EXPECT_EQ(strip.tabButton(HubTab::Clipboard)->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
    EXPECT_EQ(strip.tabButton(HubTab::Permissions)->shortcut(), QKeySequence(QStringLiteral("Ctrl+9")));
}

TEST_F(HubTabStripTest, SettingsPageSelectsTheGearAndATabClickLeavesIt)
{
    HubTabStrip strip(model, [] {}, true);
    strip.resize(500, 44);
    strip.gearButton()->click();
    EXPECT_TRUE(model.showsShortcutsAndSettings());
    EXPECT_TRUE(strip.gearButton()->isSelected());
    for (HubTab tab : strip.tabs())
        EXPECT_FALSE(strip.tabButton(tab)->isSelected()) << HubTabs::title(tab).toStdString();

    strip.tabButton(HubTab::Media)->click();
    EXPECT_FALSE(model.showsShortcutsAndSettings());
    EXPECT_EQ(model.selectedTab(), HubTab::Media);
    EXPECT_TRUE(strip.tabButton(HubTab::Media)->isSelected());
    EXPECT_FALSE(strip.gearButton()->isSelected());
}

TEST_F(HubTabStripTest, ALateLeaveOfTheOldTabKeepsTheNewHover)
{
    HubTabStrip strip(model, [] {}, true);
    strip.tabButton(HubTab::Notes)->onHover(true);
    strip.tabButton(HubTab::Media)->onHover(true);
    // The leave from Notes arrives after the entry into Media. A leave may clear the hover only
    // when it comes from the tab that holds it; otherwise Media would lose its highlight here.
    strip.tabButton(HubTab::Notes)->onHover(false);
    EXPECT_EQ(strip.hoveredTab(), HubTab::Media);
    EXPECT_TRUE(strip.tabButton(HubTab::Media)->isHoverShown());
    EXPECT_FALSE(strip.tabButton(HubTab::Notes)->isHoverShown());
}

TEST_F(HubTabStripTest, TheCornerButtonsEaseTheirHoverInAndOutWhileATabShowsItsAtOnce)
{
    HubTabStrip strip(model, [] {}, true);
    strip.tabButton(HubTab::Notes)->onHover(true);
    EXPECT_EQ(strip.tabButton(HubTab::Notes)->hoverProgress(), 1.0) << "a tab raises at once";
    for (HubStripButton *corner : {strip.gearButton(), strip.closeButton()}) {
        corner->onHover(true);
        QVariantAnimation *hover = corner->hoverAnimation();
        EXPECT_EQ(hover->duration(), HubStripButton::cornerHoverMs);
        // Setting the animation's time by hand avoids waiting on the clock. A linear curve would
        // stand at 0.5 halfway, so a value above that shows the easing.
        hover->setCurrentTime(HubStripButton::cornerHoverMs / 2);
        EXPECT_GT(corner->hoverProgress(), 0.5) << "eased out";
        EXPECT_LT(corner->hoverProgress(), 1.0);
        hover->setCurrentTime(HubStripButton::cornerHoverMs);
        EXPECT_EQ(corner->hoverProgress(), 1.0);
        corner->onHover(false);
        hover->setCurrentTime(HubStripButton::cornerHoverMs / 2);
        // Halfway out something must remain; a button that dropped its hover at once would already
        // read 0.
        EXPECT_GT(corner->hoverProgress(), 0.0) << "and out again, not at once";
    }
}

// Default features name no module, which cuts the panel down to what it can show without them.
class TodaysPanelTest : public PanelFixture
{
protected:
    TodaysPanelTest()
        : PanelFixture(HubPanelFeatures{})
    {
    }
};

TEST_F(TodaysPanelTest, WithoutFeaturesOnlyTheOverviewAndCloseAreOffered)
{
    HubTabPanel panel(inputs());
    EXPECT_FALSE(panel.hasSettingsPage());
    EXPECT_EQ(panel.strip()->tabs(), std::vector<HubTab>{HubTab::Overview});
    EXPECT_EQ(panel.strip()->gearButton(), nullptr) << "no settings page, no gear";
    auto *overview = qobject_cast<OverviewTab *>(panel.page());
    ASSERT_NE(overview, nullptr);
    EXPECT_TRUE(overview->rows().empty());
    EXPECT_NE(overview->emptyState(), nullptr);
    // Clipboard is not among the features, so the model refuses it and the page stays.
    model.selectTab(HubTab::Clipboard);
    EXPECT_EQ(panel.pageTab(), HubTab::Overview);
}

using OverviewTabTest = PanelFixture;

TEST_F(OverviewTabTest, KeyboardMovesOpensAndDismisses)
{
    OverviewTab tab(model, [this] { ++dismissals; });
    tab.resize(400, 600);
    ASSERT_EQ(tab.rows().size(), 10u);
    // The event goes straight to the tab, so no window or focus is needed. Qt key events start out
    // accepted, so a false result means the tab ignored the key and left it for others.
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(&tab, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(press(Qt::Key_Return)) << "Return without a highlight falls through";
    // With no highlight yet, Up starts from the end: ten rows, so index 9.
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(tab.focus().index, 9);
    EXPECT_TRUE(tab.rows()[9]->isFocused());
    // Down on the last row moves nothing but is still accepted, so the key does not fall through.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(tab.focus().index, 9) << "no wrap-around";
    // Arrows with Shift or Ctrl are left alone, whereas the keypad modifier further down does not
    // stop Enter from opening a row.
    EXPECT_FALSE(press(Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_Up, Qt::ControlModifier));

    store.setEnabled(HubModule::Media, false);
    EXPECT_EQ(tab.rows().size(), 9u);
    // Nine rows run from index 0 to 8, so 9 is out of range. The focus takes the new row count and
    // has no index.
    EXPECT_EQ(tab.focus(), (HubCellFocus{9, std::nullopt})) << "the index fell outside: cleared, not moved";

    // From no highlight, Down goes to row 0 and then to row 1, which is Notes after Focus.
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier));
    EXPECT_EQ(model.selectedTab(), HubTab::Notes);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(dismissals, 1);
}

TEST_F(OverviewTabTest, TheHeadingIsReadBeforeTheList)
{
    OverviewTab tab(model, [] {});
    // Assistive tools read the children in index order, so the heading must be child 0 and the
    // list child 1.
    QAccessibleInterface *overview = QAccessible::queryAccessibleInterface(&tab);
    ASSERT_GE(overview->childCount(), 2);
    EXPECT_EQ(overview->child(0)->object(), static_cast<QObject *>(tab.findChild<design::DSPageHeader *>()));
    EXPECT_EQ(overview->child(1)->object(), static_cast<QObject *>(tab.scrollArea()));
}

TEST_F(OverviewTabTest, ARowClickOpensItsTab)
{
    OverviewTab tab(model, [] {});
    tab.resize(400, 600);
    // Rows follow the tab order without the Overview: Focus, Notes, Dictation, Clipboard, so index
    // 3 is Clipboard.
    tab.rows()[3]->click();
    EXPECT_EQ(model.selectedTab(), HubTab::Clipboard);
    // The first eleven characters are the title with its colon and space; the wording after them
    // is left open.
    EXPECT_EQ(tab.rows()[3]->accessibleName().left(11), "Clipboard: ");
}

using ModulesSettingsSectionTest = PanelFixture;

// Reads the titles from the chip's menu as it stands at the call, so calling it again after a
// change shows the new options.
QStringList optionTitles(const design::DSSettingsChoice *choice)
{
    QStringList titles;
    for (const QAction *action : choice->chip()->menu()->actions())
        titles << action->text();
    return titles;
}

TEST_F(ModulesSettingsSectionTest, PresetChoiceShowsTheMatchOrCustom)
{
    ModulesSettingsSection section(store, shutdown, HubPanelFeatures::everything());
    EXPECT_EQ(section.currentPresetTitle(), "Everything");
    EXPECT_EQ(optionTitles(section.presetChoice()), (QStringList{"Everything", "Writing"}));

    section.presetChoice()->chip()->choose(QStringLiteral("Writing"));
    EXPECT_EQ(section.currentPresetTitle(), "Writing");
    // off() holds what is switched off, so Writing keeps Focus, Notes, Dictation, Clipboard and
    // Keyboard on.
    EXPECT_EQ(store.off(), (HubModuleSet{HubModule::Media, HubModule::Audio, HubModule::Shelf, HubModule::Previews}));

    // With Notes off as well the set matches neither preset, and that is when Custom joins the
    // options.
    store.setEnabled(HubModule::Notes, false);
    EXPECT_EQ(section.currentPresetTitle(), "Custom");
    EXPECT_EQ(optionTitles(section.presetChoice()), (QStringList{"Everything", "Writing", "Custom"}));
    const HubModuleSet before = store.off();
    // Custom describes a state and brings no set of its own, so choosing it must write nothing.
    section.presetChoice()->chip()->choose(QStringLiteral("Custom"));
    EXPECT_EQ(store.off(), before);
}

TEST_F(ModulesSettingsSectionTest, TheLastModuleOnIsLockedWithACaption)
{
    // The set written holds the modules to switch off, so erasing Focus from it leaves Focus as
    // the one module on.
    HubModuleSet allButFocus = allHubModules();
    allButFocus.erase(HubModule::Focus);
    store.write(allButFocus);
    ModulesSettingsSection section(store, shutdown, HubPanelFeatures::everything());
    ASSERT_EQ(section.moduleRows().size(), 9u);
    const auto *focus = section.moduleRows()[0];
    // Disabled yet on: the last module cannot be switched off, while the other rows stay enabled
    // so that they can be turned on again.
    EXPECT_TRUE(focus->row()->isDisabled());
    EXPECT_TRUE(focus->isOn());
    for (std::size_t i = 1; i < section.moduleRows().size(); ++i)
        EXPECT_FALSE(section.moduleRows()[i]->row()->isDisabled());
}

TEST_F(ModulesSettingsSectionTest, ABusyModuleAsksRightUnderItsSwitch)
{
    activity.dictationRecording = true;
    ModulesSettingsSection section(store, shutdown, HubPanelFeatures::everything());
    // Emitting toggled(false) takes the place of a click on row 2, which is Dictation.
    Q_EMIT section.moduleRows()[2]->toggled(false);
    ASSERT_NE(section.confirmationRow(), nullptr);
    EXPECT_EQ(section.confirmationRow()->label(), "Turn off Dictation?");
    // While the question is open the store is untouched and the switch still reads on; the change
    // waits for the answer.
    EXPECT_TRUE(store.off().empty());
    EXPECT_TRUE(section.moduleRows()[2]->isOn());

    shutdown.setPending(std::nullopt); // Cancel
    EXPECT_EQ(section.confirmationRow(), nullptr);
    EXPECT_TRUE(store.off().empty());
}

/// The person's own change leaves the rows where they are: Space on a switch
/// keeps the focus on that switch, and answering a question gives the focus
/// back to the switch that raised it.
TEST_F(ModulesSettingsSectionTest, ASwitchTurnedWithSpaceKeepsTheFocusAndTheRowsStay)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *section = new ModulesSettingsSection(store, shutdown, HubPanelFeatures::everything());
    layout->addWidget(section);
    window.show();
    window.activateWindow();
    // The focus checks below need an active window; without one focusWidget() would not name the
    // switch.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // A copy of the pointers, compared later to show that the section kept its rows and did not
    // build new ones.
    const std::vector<design::DSSettingsToggleRow *> rows = section->moduleRows();
    design::DSSwitch *media = rows[4]->themedSwitch();
    media->setFocus(Qt::TabFocusReason);
    QTest::keyClick(media, Qt::Key_Space);
    // Lets queued work run, so that a rebuild put off to the event loop would show up in the
    // checks below.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.off(), HubModuleSet{HubModule::Media});
    EXPECT_EQ(section->moduleRows(), rows) << "the rows were made anew";
    EXPECT_FALSE(rows[4]->isOn());
    EXPECT_EQ(QApplication::focusWidget(), media);

    // A question under the dictation switch, answered with Cancel from the keyboard.
    activity.dictationRecording = true;
    design::DSSwitch *dictation = rows[2]->themedSwitch();
    dictation->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dictation, Qt::Key_Space);
    ASSERT_NE(section->confirmationRow(), nullptr);
    EXPECT_TRUE(rows[2]->isOn());
    EXPECT_EQ(QApplication::focusWidget(), dictation);
    QAbstractButton *cancel = nullptr;
    for (QAbstractButton *button : section->confirmationRow()->findChildren<QAbstractButton *>()) {
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus(Qt::TabFocusReason);
    // This press removes the row that holds the focused button, so the focus has to be handed back
    // to the switch on purpose.
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_EQ(section->confirmationRow(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), dictation);
    EXPECT_EQ(section->moduleRows(), rows);
}

TEST_F(ModulesSettingsSectionTest, OnlyModulesThatExistGetSwitchesAndPresetsNeedAllTheirModules)
{
    // The fixture's store was built with all features; the section's own features limit the rows.
    // Notes comes first although Clipboard is named first here, because the rows keep the module
    // order.
    ModulesSettingsSection section(store, shutdown, HubPanelFeatures{{HubModule::Clipboard, HubModule::Notes}});
    ASSERT_EQ(section.moduleRows().size(), 2u);
    EXPECT_EQ(section.moduleRows()[0]->row()->label(), "Notes");
    // Neither preset finds all its modules among these two, so there is nothing to choose from and
    // no choice is made.
    EXPECT_EQ(section.presetChoice(), nullptr);
}

using HubTabPanelTest = PanelFixture;

TEST_F(HubTabPanelTest, PageFollowsTheModelAndLeavingResetsTheSettingsPage)
{
    QWidget host;
    host.resize(600, 420);
    auto *panel = new HubTabPanel(inputs(), &host);
    panel->resize(host.size());
    host.show();
    EXPECT_NE(qobject_cast<OverviewTab *>(panel->page()), nullptr);
    // The state is reported once on building, even though the shelf is not showing.
    EXPECT_EQ(shelfActive, std::vector<bool>{false});

    model.selectTab(HubTab::Shelf);
    EXPECT_EQ(panel->page()->objectName(), "Shelf");
    EXPECT_EQ(shelfActive, (std::vector<bool>{false, true}));

    panel->strip()->gearButton()->click();
    auto *settings = qobject_cast<HubSettingsView *>(panel->page());
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->modulesSection(), nullptr);

    store.setEnabled(HubModule::Shelf, false);
    EXPECT_EQ(panel->strip()->tabButton(HubTab::Shelf), nullptr);
    EXPECT_EQ(shelfActive, (std::vector<bool>{false, true, false})) << "the visible tab fell back to the overview";

    // Hiding the host also hides the panel inside it, and that is what makes the model drop the
    // settings page.
    host.hide();
    EXPECT_FALSE(model.showsShortcutsAndSettings()) << "the next opening starts on a tab";
}

TEST_F(HubTabPanelTest, CtrlFAsksTheTabsSearch)
{
    QWidget host;
    auto *panel = new HubTabPanel(inputs(), &host);
    model.selectTab(HubTab::Clipboard);
    // The host is never shown, so a key press could not trigger the shortcut; its signal is
    // emitted directly instead.
    Q_EMIT panel->findShortcut()->activated();
    EXPECT_EQ(model.findRequest(), 1);
    EXPECT_EQ(panel->findShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+F")));
}

/// The panel in a shown, active window, its Notes page holding two buttons
/// and its footer one.
class HubTabPanelKeyboardTest : public PanelFixture
{
protected:
    void SetUp() override
    {
        // Pages and footer must be in the inputs before the panel is built. For the same reason
        // focusPage has to be set before this runs, so a derived fixture assigns it ahead of
        // calling this method.
        HubTabPanelInputs in = inputs();
        in.tabPages[HubTab::Notes] = [] {
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            for (const char *name : {"first", "second"}) {
                auto *button = new QPushButton(QString::fromLatin1(name));
                button->setObjectName(QString::fromLatin1(name));
                column->addWidget(button);
            }
            return page;
        };
        in.footerRows.push_back([] {
            auto *button = new QPushButton(QStringLiteral("footer"));
            button->setObjectName(QStringLiteral("footer"));
            return button;
        });
        if (focusPage)
            in.tabPages[HubTab::Focus] = focusPage;
        panel = new HubTabPanel(in, &host);
        host.resize(640, 460);
        panel->resize(host.size());
        host.show();
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }

    // As the hub does: the panel leaves the screen before it goes.
    void TearDown() override { host.hide(); }

    /// Presses `key` where the keyboard focus is; returns the focus then.
    QWidget *press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // EXPECT is used because ASSERT returns without a value and so does not compile in a
        // function that returns a widget.
        QWidget *focus = QApplication::focusWidget();
        EXPECT_NE(focus, nullptr);
        if (focus)
            QTest::keyClick(focus, Qt::Key(key), modifiers);
        return QApplication::focusWidget();
    }

    // A member of the derived fixture, so it and the panel it owns are destroyed before the model
    // and store in the base.
    QWidget host;
    HubTabPanel *panel = nullptr;
    /// The Focus tab's page, when a case gives one.
    std::function<QWidget *()> focusPage;
};

TEST_F(HubTabPanelKeyboardTest, TabWalksTheStripThePageAndTheFooterInReadingOrder)
{
    // The page is built after the footer: the window's own chain would put it last.
    model.selectTab(HubTab::Notes);
    // The expected chain is the strip's own order, then the two page buttons and the footer: 13 +
    // 3 = 16 stops.
    std::vector<QWidget *> expected = panel->strip()->keyboardOrder();
    ASSERT_EQ(expected.size(), 13u) << "eleven tabs, the gear and close";
    for (const char *name : {"first", "second", "footer"})
        expected.push_back(panel->findChild<QWidget *>(QString::fromLatin1(name)));
    EXPECT_EQ(panel->keyboardChain(), expected);

    panel->strip()->tabButton(HubTab::Overview)->setFocus(Qt::TabFocusReason);
    // Starts on the Overview button, stop 0, and presses Tab 16 times; the modulo makes the last
    // press expect stop 0 again.
    for (std::size_t i = 1; i <= expected.size(); ++i)
        ASSERT_EQ(press(Qt::Key_Tab), expected[i % expected.size()]) << "stop " << i << ", around after the footer";
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), expected.back()) << "Shift+Tab goes back round";
    EXPECT_EQ(model.selectedTab(), HubTab::Notes) << "walking presses nothing";
}

/// The panel in a shown, active window whose Focus page makes its widgets out
/// of reading order: a row of two made right first, a button made below
/// before the ones above it, and, once shown, a row made last and put on top
/// (a note typed, then pinned).
class HubTabPanelReadingOrderTest : public HubTabPanelKeyboardTest
{
protected:
    void SetUp() override
    {
        // Must come before the base SetUp(), which reads it while it builds the panel.
        focusPage = &HubTabPanelReadingOrderTest::makePage;
        HubTabPanelKeyboardTest::SetUp();
        // Selecting the tab brings up the Focus page, so the page and its layout are looked up
        // only after this.
        model.selectTab(HubTab::Focus);
        page = panel->page();
        column = qobject_cast<QVBoxLayout *>(page->layout());
        ASSERT_NE(column, nullptr);
        late = new QPushButton(QStringLiteral("late"));
        late->setObjectName(QStringLiteral("late"));
        column->insertWidget(0, late);
        // A widget added to a page already on screen stays hidden until it is shown.
        late->show();
        // Laid out as the window's next turn would.
        column->activate();
        QApplication::processEvents();
    }

    static QWidget *makePage()
    {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // Made in the order below, right, left but laid out as left, right, below, so a chain in
        // creation order would fail the case.
        auto *below = new QPushButton(QStringLiteral("below"));
        below->setObjectName(QStringLiteral("below"));
        auto *row = new QHBoxLayout;
        auto *right = new QPushButton(QStringLiteral("right"));
        right->setObjectName(QStringLiteral("right"));
        auto *left = new QPushButton(QStringLiteral("left"));
        left->setObjectName(QStringLiteral("left"));
        row->addWidget(left);
        row->addWidget(right);
        column->addLayout(row);
        column->addWidget(below);
        column->addStretch(1);
        return page;
    }

    QStringList pageNames() const
    {
        QStringList out;
        // Walks the whole chain and keeps the widgets inside the page, in chain order;
        // isAncestorOf() is false for the page itself.
        for (QWidget *w : panel->keyboardChain())
            if (page->isAncestorOf(w))
                out << w->objectName();
        return out;
    }

    QWidget *page = nullptr;
    QVBoxLayout *column = nullptr;
    QPushButton *late = nullptr;
};

TEST_F(HubTabPanelReadingOrderTest, TabWalksThePageTopToBottomThenLeftToRightAndLeavesItForTheFooter)
{
    // The Focus page of the fixture's panel is this case's page.
    ASSERT_EQ(pageNames(), (QStringList{QStringLiteral("late"), QStringLiteral("left"), QStringLiteral("right"),
                                        QStringLiteral("below")}));
    QWidget *footer = panel->findChild<QWidget *>(QStringLiteral("footer"));
    const std::vector<QWidget *> strip = panel->strip()->keyboardOrder();
    const std::vector<QWidget *> chain = panel->keyboardChain();
    ASSERT_EQ(std::vector<QWidget *>(chain.begin(), chain.begin() + std::ptrdiff_t(strip.size())), strip)
        << "the strip comes first";
    ASSERT_EQ(chain.back(), footer) << "the footer comes last";

    // Forward from the strip's last button: the page as it reads, the footer,
    // then around to the strip's first: never back into the page.
    strip.back()->setFocus(Qt::TabFocusReason);
    QStringList met;
    // Six presses: four page buttons, the footer, and one more that must land on the strip's first
    // button.
    for (int i = 0; i < 6; ++i)
        met << press(Qt::Key_Tab)->objectName();
    EXPECT_EQ(met.mid(0, 5), (QStringList{QStringLiteral("late"), QStringLiteral("left"), QStringLiteral("right"),
                                         QStringLiteral("below"), QStringLiteral("footer")}));
    EXPECT_EQ(QApplication::focusWidget(), strip.front());
    // And back.
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), footer);
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier)->objectName(), QStringLiteral("below"));

    // The page itself holding the focus (as when a tab opens): Tab goes to its first stop.
    page->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(press(Qt::Key_Tab), late);
}

TEST_F(HubTabPanelKeyboardTest, ReturnOrSpaceOnAStripButtonPressesItAndCtrlCommaShowsTheSettings)
{
    HubTabStrip *strip = panel->strip();
    strip->tabButton(HubTab::Permissions)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(model.selectedTab(), HubTab::Permissions) << "the tab without a shortcut is reached too";

    strip->gearButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(panel->pageKind(), HubTabPanel::Page::Settings);
    // Moves off General first, so the check after Ctrl+comma shows that the section was set back
    // and not merely left alone.
    model.setSettingsSection(SettingsSection::Appearance);
    strip->tabButton(HubTab::Focus)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(panel->pageKind(), HubTabPanel::Page::Tab);
    EXPECT_EQ(model.selectedTab(), HubTab::Focus);

    // Ctrl+, wherever the focus is, as the menus' "Settings…": the settings page on General.
    press(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(panel->pageKind(), HubTabPanel::Page::Settings);
    EXPECT_EQ(model.settingsSection(), SettingsSection::General);

    strip->closeButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(HubTabPanelTest, ProviderBuildsThePanelOrNamesWhatIsMissing)
{
    QStringList missing;
    int builds = 0;
    HubTabPanelInputs withHook = inputs();
    withHook.contentWillBuild.push_back([&] { ++builds; });
    // The lambda returns the list as it is when called, so filling it later makes the next build
    // fail.
    const ExpandedContentProvider provider = HubPanelContentProvider::make(withHook, [&] { return missing; });
    // The caller owns what the provider returns. In the reset() calls below the next widget is
    // built before the previous one is deleted.
    std::unique_ptr<QWidget> built(provider());
    EXPECT_NE(qobject_cast<HubTabPanel *>(built.get()), nullptr);
    // Every build tells those who follow the openings, whichever tab the panel shows.
    built.reset(provider());
    EXPECT_EQ(builds, 2);

    // Installed before the failing build, so that the error line it logs is caught.
    platform::CaptureLogSink::Installed capture;
    missing = {"the clipboard", "media"};
    built.reset(provider());
    auto *unavailable = qobject_cast<HubUnavailableView *>(built.get());
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->explanationForTesting(), "The clipboard and media did not start.");
    EXPECT_TRUE(capture.sink().contains(platform::LogLevel::Error,
                                        "the hub panel cannot be built — missing: the clipboard, media"));

    // Default inputs name no model or store, and no list of missing parts is passed; the provider
    // must still return a widget to show.
    const ExpandedContentProvider empty = HubPanelContentProvider::make(HubTabPanelInputs{});
    built.reset(empty());
    EXPECT_NE(qobject_cast<HubUnavailableView *>(built.get()), nullptr);
}

/// Renders the expanded panel as the notch shows it, for a person to look at.
void saveScreenshot(QWidget &panel, const QString &name)
{
    const QString directory = QStringLiteral(ONDREL_HUB_SCREENSHOT_DIR);
    QDir().mkpath(directory);
    panel.setProperty("hubSurfaceID", QStringLiteral("notch"));
    panel.setProperty("hubNotchReserve", 32.0);
    panel.resize(640, 460);
    panel.show();
    // Lets pending layout and paint events run before the panel is grabbed.
    QApplication::processEvents();
    const QImage image = panel.grab().toImage();
    // ASSERT leaves only this helper; the calling case is marked failed but runs on.
    ASSERT_TRUE(image.save(directory + QLatin1Char('/') + name));
}

TEST_F(HubTabPanelTest, SavesScreenshots)
{
    // Registered before the panel is built, so that its text can use the bundled fonts from the
    // start.
    design::DSFontRegistry::registerBundled();
    HubTabPanel panel(inputs());
    saveScreenshot(panel, QStringLiteral("overview.png"));
    // Dictation has to be busy before shutdown.setEnabled() below, so that switching it off raises
    // the question and does not write to the store. Media goes straight to the store, so the
    // picture shows one switch off and one question open.
    activity.dictationRecording = true;
    model.setShowsShortcutsAndSettings(true);
    store.setEnabled(HubModule::Media, false);
    shutdown.setEnabled(HubModule::Dictation, false);
    saveScreenshot(panel, QStringLiteral("modules.png"));
}

TEST_F(TodaysPanelTest, SavesScreenshot)
{
    design::DSFontRegistry::registerBundled();
    HubTabPanel panel(inputs());
    // A file name of its own keeps this picture from overwriting the one of the full panel.
    saveScreenshot(panel, QStringLiteral("overview-today.png"));
}

} // namespace
} // namespace ferrick::hub
