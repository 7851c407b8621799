/*
 * Builds the settings pages and their panel over in-memory settings and checks what they show,
 * what they store and how they behave for keyboard and screen reader. Most tests make an Objects,
 * take a SettingsView of pointers into it, change that view, and build a page or the whole panel
 * from it. A click or key press then goes through the real widgets, and the test reads the result
 * back from the settings objects or from the page. Event processing between an action and its
 * check lets posted work finish first. Pointers taken before a change show whether rows and
 * buttons are kept or made again.
 */
#include "FerrickSettings/AccentPresetSettingsSection.h"
#include "FerrickSettings/BubbleNotchSettingsRows.h"
#include "FerrickSettings/ClipboardSettingsSection.h"
#include "FerrickSettings/SettingsLabel.h"
#include "FerrickSettings/ThemeChangeFade.h"
#include "FerrickSettings/ExperimentalSettingsSection.h"
#include "FerrickSettings/GeneralSettingsSection.h"
#include "FerrickSettings/HotkeyRecorderView.h"
#include "FerrickSettings/SettingsPanelView.h"
#include "FerrickSettings/SettingsSidebar.h"
#include "FerrickSettings/ShortcutsSettingsSection.h"

#include "FerrickCore/LoginItemControlling.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickClipboard/IgnoreListStore.h"
#include "FerrickClipboard/RetentionSettings.h"
#include "FerrickCore/HotkeyKeyNames.h"
#include "FerrickCore/HotkeyRecordingState.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/DSSegmented.h"
#include "FerrickDesign/DSScrollEdgeFade.h"
#include "FerrickDesign/DSScrollIndicator.h"
#include "FerrickDesign/DSSettingsRow.h"
#include "FerrickDesign/DSSwitch.h"
#include "FerrickDesign/DSTextField.h"
#include "FerrickDesign/ThemeStore.h"
#include "FerrickDesign/DSSettingsSection.h"
#include "FerrickDesign/DesignScope.h"
#include "FerrickDesign/DSBadge.h"
#include "FerrickDesign/DSFontRegistry.h"
#include "FerrickDesign/DSSectionLabel.h"
#include "FerrickDesign/DSTextRoom.h"
#include "FerrickDesign/StylePalette.h"
#include "FerrickHub/BubbleFormSettings.h"
#include "FerrickHub/BubbleStripSettings.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"
#include "FerrickHub/ModulesSettingsSection.h"
#include "FerrickHub/NotchSwipeGesture.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "Platform/fake/FakeShortcutKeyCapture.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "FerrickUpdate/GentleUpdateReminder.h"

#include <QPointer>
#include <QPushButton>
#include <QGraphicsOpacityEffect>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <map>

#include <QTest>
#include "FerrickDesign/ThemeTile.h"
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace ferrick::settings {
namespace {

using hub::SettingsSection;

// Stands in for the system's login item service. Its state is a plain member, and a test sets
// fails to make the next registration throw, as a refusal by the system would.
class FakeLoginItem final : public core::LoginItemControlling
{
public:
    core::LoginItemState current = core::LoginItemState::NotRegistered;
    bool fails = false;
    core::LoginItemState state() const override { return current; }
    QString bundlePath() const override { return QStringLiteral("/opt/Ondrel.app"); }
    void setEnabled(bool enabled) override
    {
        // Throws before current is touched, so a refused call leaves the old state in place. The
        // General page test relies on this when it expects the switch to stay off.
        if (fails)
            throw core::LoginItemError("refused");
        current = enabled ? core::LoginItemState::Enabled : core::LoginItemState::NotRegistered;
    }
    void openLoginItemsSettings() override {}
};

/// The settings objects of one program, over memory defaults.
struct Objects {
    // Must stay the first member: the settings objects below are constructed over it, and members
    // are built in declaration order and destroyed in reverse, so the store outlives its users. It
    // is one store for all of them, which lets a test read here what a page wrote through one of
    // the objects.
    platform::MemoryDefaultsStore defaults;
    hub::HubOpenSettings open{defaults};
    hub::FullScreenVisibilitySettings fullScreen{defaults};
    hub::ScreenSelectionSettings screens{defaults};
    core::VersionBannerSettings banner{defaults};
    core::MenuBarIconSettings menuBarIcon{defaults};
    FakeLoginItem login;
    design::AccentStore accent{defaults, false};
    hub::ModuleAvailabilityStore modules{defaults, {hub::HubModule::Clipboard}};
    // Needs modules to be constructed already, so it has to stay below it. The callback reports a
    // default-made activity whenever it is asked.
    hub::ModuleShutdownConfirmation shutdown{modules, [] { return hub::ModuleActivity{}; }};
    core::ShortcutCatalog catalog{core::ShortcutCatalog::fixedShortcuts()};
    core::HotkeyRecordingState recording;
    platform::FakeShortcutKeyCapture capture;
    clipboard::IgnoreListStore ignoreList{defaults};
    clipboard::RetentionSettings retention{defaults};
    hub::BubbleFormSettings bubbleForm{defaults};
    hub::BubbleStripSettings bubbleStrip{defaults};

    // Returns a view filled with raw pointers into this Objects, so the Objects must outlive the
    // view and the pages made from it. The clipboard's ignore list and retention are left unset
    // here although members for them exist: without them the Clipboard section is not offered, and
    // a test that wants it sets both itself.
    SettingsView view()
    {
        SettingsView v;
        v.hubOpenSettings = &open;
        v.fullScreenVisibility = &fullScreen;
        v.screenSelectionSettings = &screens;
        v.versionBanner = &banner;
        v.menuBarIconSettings = &menuBarIcon;
        v.loginItem = &login;
        // Does nothing when called, but it is a set function and not an empty one. That difference
        // decides whether the General page has a Quit row.
        v.onQuit = [] {};
        v.accentStore = &accent;
        v.moduleAvailability = &modules;
        v.moduleShutdown = &shutdown;
        v.features.modules = {hub::HubModule::Clipboard};
        v.shortcutCatalog = &catalog;
        // Recorders get the fake key capture and a recording state owned here, so listening in a
        // test takes no real keys from the system.
        v.recorderServices.recording = &recording;
        v.recorderServices.keyCapture = &capture;
        return v;
    }
};

// MARK: Content builder

struct BuilderCase {
    const char *name;
    // Applied to the view from Objects::view() before anything is asked of it, so a case describes
    // only its difference from that starting point.
    std::function<void(SettingsView &)> change;
    // Compared element by element with what the view offers, so the order counts as well as the
    // members.
    std::vector<SettingsSection> offered;
};

void PrintTo(const BuilderCase &row, std::ostream *os) { *os << row.name; }

class ContentBuilderTest : public testing::TestWithParam<BuilderCase>
{
};

// Checks two answers against one list: the sections the view says it offers, and the sections it
// really builds a widget for. A section offered without content would leave a sidebar row with
// nothing behind it, and content without an offer could not be reached.
TEST_P(ContentBuilderTest, OffersExactlyTheSectionsWithSomethingBehindThem)
{
    Objects objects;
    SettingsView view = objects.view();
    GetParam().change(view);
    EXPECT_EQ(view.offeredSections(), GetParam().offered);
    // Goes through all sections and not just the offered ones, because a section left out has to
    // give a null widget too.
    for (const SettingsSection section : core::allCases<SettingsSection>()) {
        // The caller owns the widget that content() returns; it has no parent to delete it.
        std::unique_ptr<QWidget> content(view.content(section));
        const bool offered = std::find(GetParam().offered.begin(), GetParam().offered.end(), section)
            != GetParam().offered.end();
        EXPECT_EQ(content != nullptr, offered) << core::rawValue(section).toStdString();
    }
}

// Makes a change for a BuilderCase that plugs a one-label page into the given section. The section
// is captured by value because the returned function runs after this call has ended.
const auto withPage = [](SettingsSection section) {
    return [section](SettingsView &view) { view.featurePages[section] = [] { return new QLabel(QStringLiteral("p")); }; };
};

// The first case is the unchanged view: four sections. Removing the modules, the clipboard objects
// or the accent store takes away the section that needs them. Adding the clipboard objects puts
// Clipboard between Shortcuts and Appearance, so the place in the list is fixed and does not
// follow the order of plugging in. A key in featurePages whose function is empty counts as no
// page, which is why the AiLimits case expects the same four sections as the first.
INSTANTIATE_TEST_SUITE_P(
    Views, ContentBuilderTest,
    testing::Values(
        BuilderCase{"EverythingThisBuildHas", [](SettingsView &) {},
                    {SettingsSection::General, SettingsSection::Modules, SettingsSection::Shortcuts,
                     SettingsSection::Appearance}},
        BuilderCase{"NoModulesExist", [](SettingsView &v) { v.features.modules.clear(); },
                    {SettingsSection::General, SettingsSection::Shortcuts, SettingsSection::Appearance}},
        BuilderCase{"ClipboardObjectsGiven",
                    [](SettingsView &v) {
                        // Static because the view keeps pointers to these objects after the lambda
                        // has returned; locals would be gone by the time a page is built. The
                        // store comes first, as the other two are constructed over it.
                        static platform::MemoryDefaultsStore defaults;
                        static clipboard::IgnoreListStore ignoreList{defaults};
                        static clipboard::RetentionSettings retention{defaults};
                        v.clipboard.ignoreList = &ignoreList;
                        v.clipboard.retention = &retention;
                    },
                    {SettingsSection::General, SettingsSection::Modules, SettingsSection::Shortcuts,
                     SettingsSection::Clipboard, SettingsSection::Appearance}},
        BuilderCase{"DictationAndExperimentalPluggedIn",
                    [](SettingsView &v) {
                        // withPage returns a function, which is called on the view at once here
                        // instead of being handed over as the case's change.
                        withPage(SettingsSection::Dictation)(v);
                        v.experimental.mediaReaderRows = [] { return new QLabel(QStringLiteral("r")); };
                    },
                    {SettingsSection::General, SettingsSection::Modules, SettingsSection::Shortcuts,
                     SettingsSection::Dictation, SettingsSection::Appearance, SettingsSection::Experimental}},
        BuilderCase{"AnEmptyBuilderOffersNothing",
                    [](SettingsView &v) { v.featurePages[SettingsSection::AiLimits] = {}; },
                    {SettingsSection::General, SettingsSection::Modules, SettingsSection::Shortcuts,
                     SettingsSection::Appearance}},
        BuilderCase{"NoAppearanceStore", [](SettingsView &v) { v.accentStore = nullptr; },
                    {SettingsSection::General, SettingsSection::Modules, SettingsSection::Shortcuts}}),
    [](const testing::TestParamInfo<BuilderCase> &info) { return std::string(info.param.name); });

// A plain TEST does not use the fixture class of the same name, so it has no parameter and builds
// its own Objects. It checks the type of each page, where the parameterised test only asks whether
// there is one.
TEST(ContentBuilderTest, SectionsBuildTheirPages)
{
    Objects objects;
    const SettingsView view = objects.view();
    std::unique_ptr<QWidget> general(view.content(SettingsSection::General));
    std::unique_ptr<QWidget> modules(view.content(SettingsSection::Modules));
    std::unique_ptr<QWidget> shortcuts(view.content(SettingsSection::Shortcuts));
    std::unique_ptr<QWidget> appearance(view.content(SettingsSection::Appearance));
    EXPECT_NE(qobject_cast<GeneralSettingsSection *>(general.get()), nullptr);
    EXPECT_NE(qobject_cast<hub::ModulesSettingsSection *>(modules.get()), nullptr);
    EXPECT_NE(qobject_cast<ShortcutsSettingsSection *>(shortcuts.get()), nullptr);
    EXPECT_NE(qobject_cast<AccentPresetSettingsSection *>(appearance.get()), nullptr);
}

// Follows a shortcut through both conversions: a stored key code becomes a key name for display,
// and a picked name becomes a key code for storage.
TEST(ContentBuilderTest, ARecorderPickStoresTheKeyCodeOrNothing)
{
    // Collects each call of the store callback, so the count shows whether a pick was passed on
    // and the values show as what.
    std::vector<std::pair<quint16, core::ModifierFlags>> stored;
    const ShortcutRecorderSetup spec = makeRecorderSetup(
        QStringLiteral("notes.open"), QStringLiteral("Notes shortcut"), QStringLiteral("Open the panel on Notes"),
        QStringLiteral("Opens the panel on Notes."), 45, core::ModifierFlags::command | core::ModifierFlags::option,
        [&](quint16 code, core::ModifierFlags modifiers) { stored.emplace_back(code, modifiers); }, {});
    // Key code 45 comes back as the key name N, with the modifiers unchanged. The recorder works
    // on names, and the code stays at the storing end.
    EXPECT_EQ(spec.current, core::HotkeyCombination(QStringLiteral("N"),
                                                    core::ModifierFlags::command | core::ModifierFlags::option));
    spec.onPick(core::HotkeyCombination(QStringLiteral("Space"), core::ModifierFlags::control));
    // The section sign has no key code, so this pick has to end without a call of the callback.
    // Together with Space before it, two picks leave one stored entry.
    spec.onPick(core::HotkeyCombination(QStringLiteral("\u00a7"), core::ModifierFlags::control));
    ASSERT_EQ(stored.size(), 1u);
    // 49 is the code that the name Space is turned into.
    EXPECT_EQ(stored[0].first, 49);
    EXPECT_EQ(stored[0].second, core::ModifierFlags::control);
}

// MARK: General page

struct GeneralCase {
    const char *name;
    // Gets the Objects as well as the view, since some cases change a stored setting, such as the
    // open mode, and others change what the view is given.
    std::function<void(Objects &, SettingsView &)> change;
    QStringList rows;
};

void PrintTo(const GeneralCase &row, std::ostream *os) { *os << row.name; }

class GeneralPageTest : public testing::TestWithParam<GeneralCase>
{
};

// The change runs before the page is built, so this covers the rows of a fresh page. Rows that
// come and go while a page is showing are covered by the tests further down.
TEST_P(GeneralPageTest, ShowsTheRowsOfWhatExists)
{
    Objects objects;
    SettingsView view = objects.view();
    GetParam().change(objects, view);
    GeneralSettingsSection page(view);
    EXPECT_EQ(page.rowTitles(), GetParam().rows);
}

// The titles that close the page when the view is unchanged. The two cases that alter this part
// spell out their full list instead.
const QStringList tail{QStringLiteral("Launch at login"), QStringLiteral("Show menu bar icon"),
                       QStringLiteral("Show the version at launch"), QStringLiteral("Quit"),
                       QStringLiteral("Acknowledgements")};

// Puts the common ending behind the titles a case names, so a case shows just the rows it is
// about.
QStringList rows(QStringList head)
{
    return head + tail;
}

// Hover mode adds the delay directly below its switch, at index 1. Showing on all screens drops
// "Show on", as there is no single screen left to choose. The calendar rows land after the screen
// rows and before "Launch at login".
INSTANTIATE_TEST_SUITE_P(
    Pages, GeneralPageTest,
    testing::Values(
        GeneralCase{"ClickOpensAndOneScreen", [](Objects &, SettingsView &) {},
                    rows({QStringLiteral("Open by hovering"), QStringLiteral("Hide in fullscreen apps"),
                          QStringLiteral("Show on all screens"), QStringLiteral("Show on")})},
        GeneralCase{"HoverShowsTheDelayUnderTheSwitch",
                    [](Objects &o, SettingsView &) { o.open.setOpenMode(hub::HubOpenMode::Hover); },
                    rows({QStringLiteral("Open by hovering"), QStringLiteral("Hover delay"),
                          QStringLiteral("Hide in fullscreen apps"), QStringLiteral("Show on all screens"),
                          QStringLiteral("Show on")})},
        GeneralCase{"AllScreensHidesTheScreenChoice", [](Objects &o, SettingsView &) { o.screens.setAllScreens(true); },
                    rows({QStringLiteral("Open by hovering"), QStringLiteral("Hide in fullscreen apps"),
                          QStringLiteral("Show on all screens")})},
        GeneralCase{"CalendarRowsBeforeLaunchAtLogin",
                    [](Objects &, SettingsView &v) { v.calendarRows = [] { return new QWidget; }; },
                    rows({QStringLiteral("Open by hovering"), QStringLiteral("Hide in fullscreen apps"),
                          QStringLiteral("Show on all screens"), QStringLiteral("Show on"),
                          QStringLiteral("Meeting indicator")})},
        GeneralCase{"MissingOptionalObjectsLeaveTheirRowsOut",
                    [](Objects &, SettingsView &v) {
                        // Each of these three takes one row with it: the login switch, the menu
                        // bar icon switch and Quit. The version switch and the acknowledgements
                        // depend on none of them and stay.
                        v.loginItem = nullptr;
                        v.menuBarIconSettings = nullptr;
                        v.onQuit = {};
                    },
                    {QStringLiteral("Open by hovering"), QStringLiteral("Hide in fullscreen apps"),
                     QStringLiteral("Show on all screens"), QStringLiteral("Show on"),
                     QStringLiteral("Show the version at launch"), QStringLiteral("Acknowledgements")}},
        GeneralCase{"LastExitAndWelcomeWhenGiven",
                    [](Objects &, SettingsView &v) {
                        // A last exit of the kind Crash puts "Last crash" above everything else on
                        // the page.
                        v.lastExit = core::LastExit{core::LastExit::Kind::Crash, 1'700'000'000, 10, QStringLiteral("SIGSEGV")};
                        // A set function is enough to bring the "Welcome screen" row, which stands
                        // directly before Quit.
                        v.onShowWelcome = [] {};
                        // Without the screen settings both screen rows go, "Show on all screens"
                        // and "Show on".
                        v.screenSelectionSettings = nullptr;
                    },
                    {QStringLiteral("Last crash"), QStringLiteral("Open by hovering"),
                     QStringLiteral("Hide in fullscreen apps"), QStringLiteral("Launch at login"),
                     QStringLiteral("Show menu bar icon"), QStringLiteral("Show the version at launch"),
                     QStringLiteral("Welcome screen"), QStringLiteral("Quit"), QStringLiteral("Acknowledgements")}}),
    [](const testing::TestParamInfo<GeneralCase> &info) { return std::string(info.param.name); });

// The reminder is changed while the page already exists, so the row has to come and go through the
// page's own observation and not by building a new page.
TEST(GeneralPageTest, AWaitingUpdateIsTheFirstRowAndFollowsTheReminder)
{
    Objects objects;
    update::GentleUpdateReminder reminder;
    int shown = 0;
    // Must be set before the click below, which ends here; the counter shows that one click makes
    // one call.
    reminder.showUpdate = [&shown] { ++shown; };
    SettingsView view = objects.view();
    view.updateReminder = &reminder;
    GeneralSettingsSection page(view);
    EXPECT_FALSE(page.rowTitles().contains(GeneralSettingsSection::updateTitle));

    // A scheduled check withheld from the person leaves the update waiting.
    reminder.willHandleShowingUpdate(false, false);
    // Runs posted events before the titles are read, so a page that updates from the event loop
    // has its new row by now.
    QApplication::processEvents();
    // Stops the test when the row is missing, since the next line uses the row without a null
    // check.
    ASSERT_EQ(page.rowTitles().value(0), GeneralSettingsSection::updateTitle);
    auto *button = page.row(GeneralSettingsSection::updateTitle)->findChild<QAbstractButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Show update\u2026"));
    button->click();
    EXPECT_EQ(shown, 1);

    // Once the person has seen the update it no longer waits, so its row has to leave the page
    // that is already open.
    reminder.didReceiveUserAttention();
    QApplication::processEvents();
    EXPECT_FALSE(page.rowTitles().contains(GeneralSettingsSection::updateTitle));
}

// Clicks the real switches and then reads the settings objects, the memory store and the page, to
// show that the three agree after each change.
TEST(GeneralPageTest, SwitchesWriteThroughTheirObjects)
{
    Objects objects;
    GeneralSettingsSection page(objects.view());
    ASSERT_TRUE(page.toggleRow(QStringLiteral("Show menu bar icon"))->isOn());
    page.toggleRow(QStringLiteral("Show menu bar icon"))->themedSwitch()->click();
    EXPECT_FALSE(objects.menuBarIcon.isVisible());
    // Reads the shared store directly: the object's own answer would be false as well if the value
    // had been kept in memory and never stored.
    EXPECT_EQ(objects.defaults.value(core::MenuBarIconSettings::key), QVariant(false));

    // The switch turned is the same object afterwards (its focus stays); only the hover delay's row comes.
    design::DSSettingsToggleRow *hover = page.toggleRow(QStringLiteral("Open by hovering"));
    // Remembered to compare addresses later. A page that rebuilt all its rows would show the same
    // titles but fail this comparison.
    QWidget *quit = page.row(QStringLiteral("Quit"));
    hover->themedSwitch()->click();
    QApplication::processEvents();
    ASSERT_NE(page.hoverDelayControl(), nullptr);
    EXPECT_EQ(page.rowTitles().indexOf(QStringLiteral("Hover delay")), 1);
    // No delay was ever stored here, so the control shows the default of 0.25.
    EXPECT_EQ(page.hoverDelayControl()->selection(), QVariant(0.25));
    EXPECT_EQ(page.toggleRow(QStringLiteral("Open by hovering")), hover);
    EXPECT_EQ(page.row(QStringLiteral("Quit")), quit);
    EXPECT_TRUE(hover->isOn());

    // A refused registration shows the error caption and keeps the switch on the real state.
    objects.login.fails = true;
    // The click asks for registration, the fake throws, and its state stays NotRegistered. The
    // page has to catch the error, remember the failure and set the switch back to off.
    page.toggleRow(QStringLiteral("Launch at login"))->themedSwitch()->click();
    QApplication::processEvents();
    EXPECT_TRUE(page.loginItemRegistrationFailed());
    EXPECT_FALSE(page.toggleRow(QStringLiteral("Launch at login"))->isOn());
}

// Tab meets the General page as it reads: from the control before the page
// (the sidebar's) to the first row, row after row with the acknowledgements
// last, also after a row has come in the middle (the hover delay, made after
// the rows around it).
TEST(GeneralPageTest, TabFollowsThePageAsItReads)
{
    Objects objects;
    SettingsView view = objects.view();
    // Gives the page the directory of the design fonts before it is built, so the page walked here
    // has what an ordinary view from Objects leaves unset.
    view.fontsDirectory = design::DSFontRegistry::fontsDirectory();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Stands in for the sidebar as the control before the page. The layout gives it and the page
    // to the window, which deletes them.
    auto *sidebar = new QPushButton(QStringLiteral("General"));
    layout->addWidget(sidebar);
    auto *page = new GeneralSettingsSection(view);
    layout->addWidget(page);
    window.show();
    window.activateWindow();
    // Widgets receive keyboard focus only in an active window. Without this wait focusWidget()
    // could be null and the key presses below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();

    // Tells which row a focused widget belongs to, as an index into the titles. The widget may be
    // the row itself or lie anywhere inside it; -1 means it is in none of the rows. Titles are
    // read anew on each call, so the index stays right after a row has been added.
    const auto rowOf = [page](QWidget *widget) {
        const QStringList titles = page->rowTitles();
        for (qsizetype index = 0; index < titles.size(); ++index)
            if (QWidget *row = page->row(titles[index]); row && (row == widget || row->isAncestorOf(widget)))
                return index;
        return qsizetype(-1);
    };
    // Presses Tab from the sidebar button until the focus returns there, and lists the row index
    // of each stop. A row with two controls gives its index twice, so a walk can read 0, 1, 1, 2.
    const auto walk = [&] {
        std::vector<qsizetype> rows;
        sidebar->setFocus(Qt::TabFocusReason);
        // The limit keeps a focus chain that never comes back to the sidebar from looping for
        // ever.
        for (int step = 0; step < 200; ++step) {
            // Sent to the widget that has the focus at this step, as a real key press would be,
            // not to a fixed one.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            if (!now || now == sidebar)
                break;
            rows.push_back(rowOf(now));
        }
        return rows;
    };

    // This pointer is used again after the delay row has come, so it also depends on the page
    // keeping its switch.
    QAbstractButton *hover = page->toggleRow(QStringLiteral("Open by hovering"))->themedSwitch();
    std::vector<qsizetype> rows = walk();
    // front() on an empty vector is undefined, so an empty walk has to end the test here.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 0) << "the first Tab from the sidebar skipped the page's first row";
    // Sorted allows equal neighbours, so several stops in one row pass. A jump back fails, and so
    // does a stop outside the rows after the first, because its -1 is lower than any row's index.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "Tab did not follow the rows in order";

    // Works the switch by keyboard, since the focus is what is being checked: Space has to turn it
    // on and leave the focus where it is.
    hover->setFocus(Qt::TabFocusReason);
    QTest::keyClick(hover, Qt::Key_Space);
    QApplication::processEvents();
    // A second round handles events that were posted while the first one ran.
    QApplication::processEvents();
    ASSERT_NE(page->hoverDelayControl(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), hover);
    QTest::keyClick(hover, Qt::Key_Tab);
    // Qt appends a new widget to the end of the focus chain by default. The delay row is made last
    // but stands second, so the page has to move it in the chain for this Tab to reach it.
    EXPECT_EQ(rowOf(QApplication::focusWidget()), page->rowTitles().indexOf(GeneralSettingsSection::hoverDelayTitle))
        << "the row that came is not where it stands in the chain";
    // Walks the whole page again, because placing one row in the chain can upset the order of the
    // rows after it.
    rows = walk();
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "Tab did not follow the rows in order";
    EXPECT_EQ(std::count(rows.begin(), rows.end(), qsizetype(-1)), 0) << "Tab left the page before its end";
}

// MARK: Experimental page

TEST(ExperimentalPageTest, TheSwipeSwitchWritesThroughAndFeatureRowsFollowInOrder)
{
    Objects objects;
    // Shares the store of Objects, so the click below can be checked in objects.defaults.
    hub::NotchSwipeGestureSettings swipe{objects.defaults};
    SettingsView view = objects.view();
    // A plain view has nothing experimental behind it, so the section is not offered at first.
    EXPECT_FALSE(view.offers(SettingsSection::Experimental));

    view.experimental.swipeGestureSettings = &swipe;
    // Given before the shelf rows, while the page is expected to show them after, so the order of
    // assignment cannot be what decides.
    view.experimental.mediaReaderRows = [] { return new QLabel(QStringLiteral("reader")); };
    view.experimental.shelfRows = [] { return new QLabel(QStringLiteral("shelf")); };
    ASSERT_TRUE(view.offers(SettingsSection::Experimental));
    std::unique_ptr<QWidget> content(view.content(SettingsSection::Experimental));
    auto *page = qobject_cast<ExperimentalSettingsSection *>(content.get());
    ASSERT_NE(page, nullptr);
    // The row exists because the swipe settings were given; the next test shows that it is null
    // without them.
    ASSERT_NE(page->swipeRow(), nullptr);
    // Nothing is stored yet, so the gesture is on by default and the click below turns it off.
    EXPECT_TRUE(page->swipeRow()->isOn());
    page->swipeRow()->themedSwitch()->click();
    EXPECT_FALSE(swipe.isEnabled());
    EXPECT_EQ(objects.defaults.value(hub::NotchSwipeGestureSettings::enabledKey), QVariant(false));

    // The shelf's rows come before the reader's, whatever order the features gave them in.
    QStringList texts;
    // Takes the order in which findChildren returns the labels for the order of the rows. The
    // other labels of the page are passed over by their text.
    for (QLabel *label : page->findChildren<QLabel *>()) {
        if (label->text() == QStringLiteral("shelf") || label->text() == QStringLiteral("reader"))
            texts.append(label->text());
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("shelf"), QStringLiteral("reader")}));
}

// The section depends on having some rows, not on the swipe settings. With neither there is no
// section and no widget; one feature's rows are enough to bring it back without a swipe row.
TEST(ExperimentalPageTest, ABubbleProcessWithoutOtherRowsHasNoSection)
{
    Objects objects;
    SettingsView view = objects.view();
    view.experimental.swipeGestureSettings = nullptr;
    EXPECT_FALSE(view.offers(SettingsSection::Experimental));
    // A section that is not offered gives null, so there is no widget to delete here.
    EXPECT_EQ(view.content(SettingsSection::Experimental), nullptr);
    view.experimental.textCheckRows = [] { return new QLabel(QStringLiteral("spelling")); };
    std::unique_ptr<QWidget> content(view.content(SettingsSection::Experimental));
    auto *page = qobject_cast<ExperimentalSettingsSection *>(content.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->swipeRow(), nullptr);
}

// MARK: Shortcuts page

TEST(ShortcutsPageTest, RecordersFirstThenCatalogueEntriesWithoutOne)
{
    using Plan = ShortcutsSettingsSection::RowPlan;
    // The first entry has the id clipboard.open, which a recorder can also have. The tabs entry
    // has an empty last field, and that is the one captioned as fixed below.
    const QList<core::ShortcutEntry> entries{core::ShortcutCatalog::clipboardOpen(QStringLiteral("Shift+Super+V")),
                                             {QStringLiteral("tabs"), QStringLiteral("Jump"), QStringLiteral("Ctrl+1"), {}}};
    // Recorders come first in the order given, then the catalogue. clipboard.open is in both lists
    // and appears once, as a recorder; notes.open has no catalogue entry and still gets its row.
    // Two recorders and two entries make three rows.
    EXPECT_EQ(ShortcutsSettingsSection::plan({QStringLiteral("clipboard.open"), QStringLiteral("notes.open")}, entries),
              (std::vector<Plan>{{Plan::Kind::Recorder, QStringLiteral("clipboard.open")},
                                 {Plan::Kind::Recorder, QStringLiteral("notes.open")},
                                 {Plan::Kind::Fixed, QStringLiteral("tabs")}}));
    // With no recorders the same clipboard.open entry becomes a fixed row, so a shortcut never
    // drops off the page for want of a recorder.
    EXPECT_EQ(ShortcutsSettingsSection::plan({}, entries),
              (std::vector<Plan>{{Plan::Kind::Fixed, QStringLiteral("clipboard.open")},
                                 {Plan::Kind::Fixed, QStringLiteral("tabs")}}));
    EXPECT_EQ(ShortcutsSettingsSection::fixedCaption(entries[0]), QStringLiteral("Change it in Settings"));
    EXPECT_EQ(ShortcutsSettingsSection::fixedCaption(entries[1]), QStringLiteral("Fixed in this build"));
}

// A change of the catalogue must not disturb a recording in progress: if the recorder were made
// anew, the person's next key press would go nowhere.
TEST(ShortcutsPageTest, FollowsTheCatalogueAndKeepsAListeningRecorder)
{
    Objects objects;
    ShortcutRecorderSetup spec = makeRecorderSetup(QStringLiteral("notes.open"), QStringLiteral("Notes shortcut"),
                                                 QStringLiteral("Open the panel on Notes"), QString(), 45,
                                                 core::ModifierFlags::command, {}, {});
    ShortcutsSettingsSection page({spec}, &objects.catalog, objects.view().recorderServices);
    const QStringList before = page.rowLabels();
    ASSERT_EQ(before.first(), QStringLiteral("Open the panel on Notes"));
    // One recorder row plus a row for each catalogue entry, as none of the entries shares the
    // recorder's id.
    EXPECT_EQ(before.size(), 1 + objects.catalog.entries().size());
    // Listening starts before the catalogue changes, so the last check shows the recorder came
    // through the change.
    page.recorderViews()[0]->model().startListening();
    objects.catalog.record({QStringLiteral("keyboard.cycleLayout"), QStringLiteral("Switch keyboard layout"),
                            QStringLiteral("Ctrl+Alt+K"), QStringLiteral("Keyboard tab")});
    // Read without processing events in between, so the page has to take up the new entry while
    // record() is still running.
    EXPECT_EQ(page.rowLabels().last(), QStringLiteral("Switch keyboard layout"));
    EXPECT_TRUE(page.recorderViews()[0]->model().isListening());
}

// A stored shortcut changes the catalogue: nothing on the page moves, so the
// chip that had the keyboard keeps it and the rows that stay are the same.
TEST(ShortcutsPageTest, ACatalogueChangeMovesNoRecorderAndKeepsTheFocus)
{
    Objects objects;
    ShortcutRecorderSetup spec = makeRecorderSetup(QStringLiteral("notes.open"), QStringLiteral("Notes shortcut"),
                                                 QStringLiteral("Open the panel on Notes"), QString(), 45,
                                                 core::ModifierFlags::command, {}, {});
    // Focus can only be checked in a real, active window, which is why this page is placed in one
    // while the test before it does without.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new ShortcutsSettingsSection({spec}, &objects.catalog, objects.view().recorderServices);
    layout->addWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    HotkeyRecorderView *recorder = page->recorderViews()[0];
    // The widget that holds the recorder. Moving a focused widget to another parent loses its
    // focus, so the parent has to be the same one afterwards.
    QWidget *group = recorder->parentWidget();
    // Addresses of the rows, not their texts: a row that was deleted and made again would look the
    // same but is missing from the later list.
    const QList<design::DSSettingsRow *> rowsBefore = group->findChildren<design::DSSettingsRow *>();
    recorder->chip()->setFocus(Qt::TabFocusReason);

    objects.catalog.record({QStringLiteral("keyboard.cycleLayout"), QStringLiteral("Switch keyboard layout"),
                            QStringLiteral("Ctrl+Alt+K"), QStringLiteral("Keyboard tab")});
    // Gives a page that tidies up from the event loop the chance to do so before the rows and the
    // focus are compared.
    QApplication::processEvents();
    EXPECT_EQ(page->rowLabels().last(), QStringLiteral("Switch keyboard layout"));
    EXPECT_EQ(recorder->parentWidget(), group) << "the recorder was moved into a new group";
    EXPECT_EQ(QApplication::focusWidget(), recorder->chip()) << "the chip lost the focus";
    const QList<design::DSSettingsRow *> rowsAfter = group->findChildren<design::DSSettingsRow *>();
    for (design::DSSettingsRow *row : rowsBefore)
        EXPECT_TRUE(rowsAfter.contains(row)) << "a kept row was made anew";
}

// Covers the full round of a pick: the recorder calls its owner, the owner stores the chord, and
// the page asks for fresh specs and hands them to all its recorders.
TEST(ShortcutsPageTest, APickShowsTheStoredChordAndTellsTheOtherRecorders)
{
    Objects objects;
    // Two owners that store what is picked; their specs are drawn from what they store.
    std::map<QString, std::pair<quint16, core::ModifierFlags>> stored{
        {QStringLiteral("clipboard.open"), {9, core::ModifierFlags::command | core::ModifierFlags::shift}},
        {QStringLiteral("notes.open"), {45, core::ModifierFlags::command | core::ModifierFlags::option}}};
    // Draws the specs anew from stored on each call, so they show what the owners hold at that
    // moment.
    const auto specs = [&stored] {
        std::vector<ShortcutRecorderSetup> result;
        // std::map goes through its keys in order, so clipboard.open comes before notes.open. The
        // indexes 0 and 1 below depend on this.
        for (const auto &[id, binding] : stored) {
            // The chords held by the other owners, keyed by chord with the owner's id as value. An
            // owner's own chord is left out, or its recorder would refuse the chord it already
            // has.
            QHash<core::HotkeyCombination, QString> taken;
            for (const auto &[other, held] : stored)
                if (other != id)
                    taken.insert(core::HotkeyCombination(core::HotkeyKeyNames::name(held.first), held.second), other);
            // The callback captures stored by reference, so a pick changes the map that the next
            // call of specs reads, and it copies the id, because the loop variable is gone by
            // then. The last argument is the default chord, Control+V, which the reset below goes
            // back to.
            result.push_back(makeRecorderSetup(
                id, id, id, QString(), binding.first, binding.second,
                [&stored, id](quint16 code, core::ModifierFlags modifiers) { stored[id] = {code, modifiers}; },
                taken, nullptr, core::HotkeyCombination(QStringLiteral("V"), core::ModifierFlags::control)));
        }
        return result;
    };
    // Takes the specs for the first drawing and also the function itself, to ask again after a
    // pick. It has no catalogue, so the page holds the two recorders alone.
    ShortcutsSettingsSection page(specs(), nullptr, objects.view().recorderServices, specs);
    // These references are read again after the picks. They stay valid only because the page
    // updates its recorders in place instead of replacing them.
    HotkeyRecorderModel &clipboard = page.recorderViews()[0]->model();
    HotkeyRecorderModel &notes = page.recorderViews()[1]->model();
    ASSERT_EQ(clipboard.setup().id, QStringLiteral("clipboard.open"));

    const core::HotkeyCombination picked(QStringLiteral("K"), core::ModifierFlags::control | core::ModifierFlags::option);
    clipboard.choose(picked);
    // The model's setup is the refreshed one, so this shows that the chord went out to the owner
    // and came back, not just that the chip remembers the pick.
    EXPECT_EQ(clipboard.setup().current, picked);
    EXPECT_EQ(clipboard.chipText(), picked.displayString());
    // The second recorder was never touched. It learns of the chord because the refresh reaches
    // all recorders.
    EXPECT_TRUE(notes.setup().takenByOthers.contains(picked)) << "the other recorder refuses the new chord";

    // The refreshed specs follow later picks as well.
    clipboard.resetToDefault();
    EXPECT_EQ(clipboard.setup().current, core::HotkeyCombination(QStringLiteral("V"), core::ModifierFlags::control));
    // With the current chord equal to the default there is nothing to go back to, so the reset is
    // hidden.
    EXPECT_FALSE(clipboard.showsReset());
}

// MARK: Appearance page

struct HexCase {
    const char *name;
    QString text;
    // Empty for a text that is refused. Black is a real value of 0, so zero cannot be used to mean
    // no colour.
    std::optional<std::uint32_t> value;
};

void PrintTo(const HexCase &row, std::ostream *os) { *os << row.name; }

class ParseHexTest : public testing::TestWithParam<HexCase>
{
};

TEST_P(ParseHexTest, AcceptsOnlySixHexDigits)
{
    EXPECT_EQ(AccentPresetSettingsSection::parseHex(GetParam().text), GetParam().value);
}

// Space around the text, including a line break, one leading hash and the case of the letters do
// not matter: "  #2e8b57 \n" gives 0x2E8B57. The length must then be exactly six, so five and
// seven digits fail, and a second hash or an 0x in front fails too. The full-width characters are
// digits and letters in Unicode but not in ASCII, and are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseHexTest,
    testing::Values(HexCase{"SpacesHashLowerCase", QStringLiteral("  #2e8b57 \n"), 0x2E8B57},
                    HexCase{"MixedCase", QStringLiteral("aBcDeF"), 0xABCDEF},
                    HexCase{"Black", QStringLiteral("000000"), 0x000000},
                    HexCase{"FiveDigits", QStringLiteral("2E8B5"), std::nullopt},
                    HexCase{"SevenDigits", QStringLiteral("2E8B577"), std::nullopt},
                    HexCase{"TwoHashes", QStringLiteral("##2E8B57"), std::nullopt},
                    HexCase{"ZeroX", QStringLiteral("0x2E8B57"), std::nullopt},
                    HexCase{"NotHex", QStringLiteral("2E8G57"), std::nullopt},
                    HexCase{"Empty", QString(), std::nullopt},
                    HexCase{"FullWidthDigits", QStringLiteral("\uff12\uff25\uff18\uff22\uff15\uff17"), std::nullopt}),
    [](const testing::TestParamInfo<HexCase> &info) { return std::string(info.param.name); });

/// The buttons of a row that a screen reader hears as selected.
std::vector<std::size_t> selectedIndices(const std::vector<QAbstractButton *> &buttons)
{
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // Asks the accessible interface and not the button's own state, so a tile that merely
        // looks chosen does not count.
        if (QAccessible::queryAccessibleInterface(buttons[i])->state().selected)
            selected.push_back(i);
    }
    return selected;
}

// Follows one person's choices in order; each step starts from the stores as the step before left
// them.
TEST(AppearancePageTest, ChoicesWriteTheStoresAndTheCustomFieldFollowsTheSelection)
{
    Objects objects;
    AccentPresetSettingsSection page(objects.accent);
    ASSERT_EQ(page.themeButtons().size(), 5u);
    // The field exists only while the custom accent is chosen, so it has to be fetched again after
    // each change and not kept in a variable.
    EXPECT_EQ(page.customField(), nullptr);
    page.themeButtons()[2]->click(); // Nordic
    EXPECT_EQ(objects.accent.appearance().theme(), design::ThemeKey::Nordic);
    QApplication::processEvents();
    EXPECT_EQ(selectedIndices(page.themeButtons()), std::vector<std::size_t>{2});

    page.accentButtons()[2]->click(); // custom, none stored yet
    QApplication::processEvents();
    ASSERT_NE(page.customField(), nullptr);
    // Choosing custom with no colour stored shows an empty field, not the colour of the accent
    // chosen before.
    EXPECT_EQ(page.customField()->text(), QString());
    page.customField()->setText(QStringLiteral("nonsense"));
    page.submitCustomHex();
    // A text that does not parse stores nothing; the optional stays empty rather than becoming 0,
    // which would be black.
    EXPECT_FALSE(objects.accent.customHex());
    page.customField()->setText(QStringLiteral(" #2e8b57 "));
    page.submitCustomHex();
    // Takes the same parsing as the hex table above: space and hash go, and 2e8b57 is stored as a
    // number.
    EXPECT_EQ(objects.accent.customHex(), 0x2E8B57u);
    EXPECT_EQ(objects.accent.selection(), design::AccentSelection::Custom);

    // Leaves the custom accent. The field goes, but the stored colour has to survive for the way
    // back below.
    page.accentButtons()[0]->click();
    QApplication::processEvents();
    EXPECT_EQ(page.customField(), nullptr);
    page.accentButtons()[2]->click();
    QApplication::processEvents();
    // The text is made from the stored number, so it returns in capitals and without the hash or
    // the spaces that were typed.
    EXPECT_EQ(page.customField()->text(), QStringLiteral("2E8B57"));
}

/// A screen reader presses a tile or swatch as a click does: it chooses, and
/// each row then has one selected element. The buttons stay the same objects,
/// so the one pressed keeps the focus.
TEST(AppearancePageTest, AScreenReadersPressChoosesAndLeavesOneSelectedElementPerRow)
{
    Objects objects;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *page = new AccentPresetSettingsSection(objects.accent);
    layout->addWidget(page);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Copies of the button pointers, compared with fresh lists at the end to show that choosing
    // did not rebuild the rows.
    const std::vector<QAbstractButton *> styles = page->styleButtons();
    const std::vector<QAbstractButton *> swatches = page->accentButtons();
    // Presses a button through its accessible interface. An ASSERT returns from the function it
    // stands in, so a failure here leaves this lambda and the test goes on.
    const auto press = [](QAbstractButton *button) {
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(spoken->actionInterface(), nullptr);
        const QStringList actions = spoken->actionInterface()->actionNames();
        // Press has to be the first action, and neither a toggle action nor a checkable state may
        // be reported: a screen reader would otherwise present the tile as something that a second
        // press turns off.
        EXPECT_EQ(actions.value(0), QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(actions.contains(QAccessibleActionInterface::toggleAction())) << "a tile is no check box";
        EXPECT_FALSE(spoken->state().checkable);
        spoken->actionInterface()->doAction(actions.value(0));
        QApplication::processEvents();
    };
    // Set by hand, because an accessible press does not have to move the focus. The later check
    // then shows that choosing did not take it away.
    styles[3]->setFocus(Qt::TabFocusReason);
    press(styles[3]); // Sarang
    EXPECT_EQ(objects.accent.appearance().style(), design::StyleKey::Sarang);
    EXPECT_EQ(selectedIndices(page->styleButtons()), std::vector<std::size_t>{3});
    press(styles[3]); // the chosen one again: still chosen, still one
    EXPECT_EQ(objects.accent.appearance().style(), design::StyleKey::Sarang);
    EXPECT_EQ(selectedIndices(page->styleButtons()), std::vector<std::size_t>{3});
    EXPECT_EQ(page->styleButtons(), styles);
    EXPECT_EQ(QApplication::focusWidget(), styles[3]);

    // Each of the three rows has its own selection, so choosing a theme and then an accent is
    // checked row by row.
    press(page->themeButtons()[4]);
    EXPECT_EQ(objects.accent.appearance().theme(), design::ThemeKey::Glacier);
    EXPECT_EQ(selectedIndices(page->themeButtons()), std::vector<std::size_t>{4});
    press(swatches[1]);
    EXPECT_EQ(objects.accent.selection(), design::AccentSelection::System);
    EXPECT_EQ(selectedIndices(page->accentButtons()), std::vector<std::size_t>{1});
    EXPECT_EQ(page->accentButtons(), swatches);
}

// The Style and Theme tiles are buttons to a screen reader, also when it asks
// for them while the page is being made (before the tiles know whether they
// are selected), as one running on the desktop does.
TEST(AppearancePageTest, TheTilesAreAnnouncedAsButtons)
{
    Objects objects;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The page is made without a parent and joins this window only after the interfaces were asked
    // for.
    window.show();
    // As a screen reader does: every widget that arrives is asked for its interface.
    class Asker final : public QObject
    {
    public:
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // Qt sends ChildAdded as soon as a child gets its parent, which can be while the
            // child's constructor is still running. Asking at that moment matters because Qt keeps
            // the interface it makes for an object, so a role settled too early would last.
            if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ParentChange)
                if (auto *widget = qobject_cast<QWidget *>(watched))
                    for (QWidget *child : widget->findChildren<QWidget *>())
                        QAccessible::queryAccessibleInterface(child);
            // False passes the event on; the filter only watches, and the page is built as usual.
            return false;
        }
    } filter;
    // A filter on the application sees the events of all its objects, which is needed here because
    // the page and its tiles do not exist yet.
    QApplication::instance()->installEventFilter(&filter);
    auto *page = new AccentPresetSettingsSection(objects.accent);
    // Removed as soon as the page is built, so only the interfaces asked for during construction
    // are under test.
    QApplication::instance()->removeEventFilter(&filter);
    layout->addWidget(page);
    QApplication::processEvents();
    std::vector<QAbstractButton *> tiles = page->styleButtons();
    const std::vector<QAbstractButton *> themes = page->themeButtons();
    tiles.insert(tiles.end(), themes.begin(), themes.end());
    // Five style tiles and five theme tiles. The count keeps the loop below from passing over an
    // empty list.
    ASSERT_EQ(tiles.size(), 10u);
    for (QAbstractButton *tile : tiles) {
        QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(tile);
        ASSERT_NE(spoken, nullptr);
        EXPECT_EQ(spoken->role(), QAccessible::Button) << spoken->text(QAccessible::Name).toStdString();
    }
}

/// Tiles stand the tile's gap apart and wrap onto a second line where the page
/// is narrow, so every tile stays within the page.
TEST(AppearancePageTest, TilesStandTheirGapApartAndWrapOnANarrowPage)
{
    Objects objects;
    AccentPresetSettingsSection page(objects.accent);
    // Gives the page a width and the height it wants for that width, since the height grows when
    // tiles wrap. heightForWidth() is -1 for a widget without such a height, and 600 is used then.
    const auto layoutAt = [&page](int width) {
        page.resize(width, page.heightForWidth(width) > 0 ? page.heightForWidth(width) : 600);
        page.show();
        QApplication::processEvents();
    };
    layoutAt(700);
    const std::vector<QAbstractButton *> tiles = page.styleButtons();
    const QPoint first = tiles[0]->mapTo(&page, QPoint());
    const QPoint second = tiles[1]->mapTo(&page, QPoint());
    EXPECT_EQ(second.y(), first.y());
    // The left edge of the second tile less the right edge of the first, both in the page's
    // coordinates. Equal heights were checked first, because the difference means a gap only for
    // tiles on one line.
    EXPECT_EQ(second.x() - (first.x() + tiles[0]->width()), int(design::ThemeTile::gap));

    layoutAt(260);
    // The page has to allow this width at all, or the edges below would be measured against a
    // width it does not have.
    EXPECT_LE(page.minimumSizeHint().width(), 260);
    for (QAbstractButton *tile : page.styleButtons())
        EXPECT_LE(tile->mapTo(&page, QPoint(tile->width(), 0)).x(), 260) << tile->accessibleName().toStdString();
    // The last of the five style tiles has moved down, so the tiles fit by wrapping and not by
    // being squeezed into one line.
    EXPECT_GT(tiles[4]->mapTo(&page, QPoint()).y(), first.y()) << "the last tile went onto a line below";
}

// MARK: Page shell

TEST(SettingsSidebarTest, ArrowsStopAtTheEndsAndFillsPreferTheSelection)
{
    // The full list in its declared order: General is the first section and Experimental the last,
    // which makes them the two ends tried below.
    const std::vector<SettingsSection> all = core::allCases<SettingsSection>();
    EXPECT_EQ(SettingsSidebar::step(all, SettingsSection::Experimental, 1), SettingsSection::Experimental);
    EXPECT_EQ(SettingsSidebar::step(all, SettingsSection::General, -1), SettingsSection::General);
    EXPECT_EQ(SettingsSidebar::step(all, SettingsSection::Modules, 1), SettingsSection::Shortcuts);
    const std::vector<SettingsSection> few{SettingsSection::General, SettingsSection::Appearance};
    // The current section may be missing from the list, as Dictation is here. A step down then
    // still lands on a listed section, Appearance, and never on one that has no row.
    EXPECT_EQ(SettingsSidebar::step(few, SettingsSection::Dictation, 1), SettingsSection::Appearance);
    // The arguments are the row, the selected section and the hovered one. General is both and is
    // drawn as selected; Modules is hovered while General is selected and is drawn as hovered.
    EXPECT_EQ(SettingsSidebar::fillFor(SettingsSection::General, SettingsSection::General, SettingsSection::General),
              SettingsSidebarRowFill::Selected);
    EXPECT_EQ(SettingsSidebar::fillFor(SettingsSection::Modules, SettingsSection::General, SettingsSection::Modules),
              SettingsSidebarRowFill::Hover);

    SettingsSidebar sidebar(all, SettingsSection::General, {});
    sidebar.hover(SettingsSection::Modules, true);
    sidebar.hover(SettingsSection::Shortcuts, true);
    sidebar.hover(SettingsSection::Modules, false); // A's exit after B's entry
    // An exit clears the hover only if that row still holds it. Clearing it regardless would leave
    // no row marked, although the pointer is over Shortcuts.
    EXPECT_EQ(sidebar.hoveredRow(), SettingsSection::Shortcuts);
    for (SettingsSidebarRow *row : sidebar.rows()) {
        EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral(" settings")));
        // Just the row of the section the sidebar was made with may be reported as selected; the
        // expected value is worked out for each row.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->state().selected, row->section() == SettingsSection::General);
    }
}

// A click goes from the sidebar to the panel model, and the page follows the model. The test
// checks all three at each step, along with the fade between two pages.
TEST(SettingsPanelViewTest, TheSidebarMovesThePanelModelAndThePageFollows)
{
    Objects objects;
    hub::HubPanelModel panel(hub::HubPanelFeatures{{hub::HubModule::Clipboard}, false, false});
    SettingsPanelView view(panel, &objects.catalog, objects.view());
    EXPECT_NE(qobject_cast<GeneralSettingsSection *>(view.pageContent()), nullptr);
    // Counts the running fade-ins by their object name. The fade-out has a name of its own, so the
    // two are not mixed up.
    const auto fades = [&view] {
        return view.findChildren<QPropertyAnimation *>(QLatin1String(SettingsPanelView::sectionFadeName)).size();
    };
    EXPECT_EQ(fades(), 0); // the first page shows at once
    const auto spoken = [&view](SettingsSection section) {
        return QAccessible::queryAccessibleInterface(view.sidebar()->row(section));
    };
    int changes = 0;
    const core::Subscription counting = panel.observe([&] { ++changes; });
    // A click on the row that is already selected must neither notify the observers nor switch the
    // row off, as a plain checkable button would do.
    view.sidebar()->row(SettingsSection::General)->click();
    EXPECT_EQ(changes, 0); // the section already shown writes nothing
    EXPECT_TRUE(spoken(SettingsSection::General)->state().selected) << "a click on the shown section unselected it";
    view.sidebar()->row(SettingsSection::Appearance)->click();
    EXPECT_EQ(panel.settingsSection(), SettingsSection::Appearance);
    EXPECT_NE(qobject_cast<AccentPresetSettingsSection *>(view.pageContent()), nullptr);
    EXPECT_TRUE(spoken(SettingsSection::Appearance)->state().selected);
    EXPECT_FALSE(spoken(SettingsSection::General)->state().selected);
    EXPECT_EQ(fades(), 1); // a new section fades in
    // ... while the old page fades out over it, taking no clicks, and then goes.
    const QList<QPropertyAnimation *> leaving =
        view.findChildren<QPropertyAnimation *>(QLatin1String(SettingsPanelView::sectionFadeOutName));
    ASSERT_EQ(leaving.size(), 1);
    // A guarded pointer, which turns null when the page is deleted. The animation's parent is the
    // old page, so both go together.
    QPointer<QWidget> oldPage = qobject_cast<QWidget *>(leaving.first()->parent());
    ASSERT_TRUE(oldPage);
    EXPECT_NE(oldPage->findChild<GeneralSettingsSection *>(), nullptr);
    EXPECT_TRUE(oldPage->testAttribute(Qt::WA_TransparentForMouseEvents));
    const auto *opacity = qobject_cast<QGraphicsOpacityEffect *>(oldPage->graphicsEffect());
    ASSERT_NE(opacity, nullptr);
    // Moves the animation by hand to its half time, so no waiting is needed. A steady fade would
    // stand at 0.5 there; below that, the old page goes faster at the start.
    leaving.first()->setCurrentTime(SettingsPanelView::sectionFadeMs / 2);
    EXPECT_GT(opacity->opacity(), 0.0);
    EXPECT_LT(opacity->opacity(), 0.5) << "eased out: most of the way gone at half time";
    // Reaching the full duration ends the animation, and the end of the fade is what lets the old
    // page go.
    leaving.first()->setCurrentTime(SettingsPanelView::sectionFadeMs);
    // The page is deleted through a posted event. This delivers such deletions at once, so the
    // next line can expect the page to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(oldPage.isNull());

    // A screen reader presses a row as a click does.
    ASSERT_NE(spoken(SettingsSection::Modules)->actionInterface(), nullptr);
    EXPECT_EQ(spoken(SettingsSection::Modules)->actionInterface()->actionNames().value(0),
              QAccessibleActionInterface::pressAction());
    spoken(SettingsSection::Modules)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(panel.settingsSection(), SettingsSection::Modules);
    EXPECT_TRUE(spoken(SettingsSection::Modules)->state().selected);
    // When the panel closes the model goes back to General, so the next opening starts on the
    // first page and not on Modules.
    panel.panelDisappeared();
    EXPECT_EQ(panel.settingsSection(), SettingsSection::General);
}

// Guards against empty space below the acknowledgements, which would let the page scroll past its
// content.
TEST(SettingsPanelViewTest, TheGeneralPageEndsAtItsLastRow)
{
    Objects objects;
    hub::HubPanelModel panel(hub::HubPanelFeatures{{hub::HubModule::Clipboard}, false, false});
    SettingsView settings = objects.view();
    settings.onShowWelcome = [] {};
    SettingsPanelView view(panel, &objects.catalog, settings);
    // Shorter than the rows, so the page scrolls.
    view.resize(620, 300);
    view.show();
    QApplication::processEvents();
    auto *page = qobject_cast<GeneralSettingsSection *>(view.pageContent());
    ASSERT_NE(page, nullptr);
    auto *scroll = view.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    const QWidget *scrolled = scroll->widget();
    const QWidget *lastRow = page->row(page->rowTitles().constLast());
    ASSERT_NE(lastRow, nullptr);
    // The bottom edge of the last row in the coordinates of the scrolled widget, so it does not
    // change with the scroll position.
    const int rowsEnd = lastRow->mapTo(scrolled, QPoint(0, lastRow->height())).y();
    // A page that fits may be stretched to the height of the viewport, and the space below the
    // rows would then say nothing. The comparison below needs a page that is taller.
    ASSERT_GT(rowsEnd, scroll->viewport()->height());
    // What follows the last row is the scroll view's end air alone.
    EXPECT_NEAR(scrolled->height() - rowsEnd, design::DSScrollEdgeFadeModifier::endAir, 2)
        << "rows end at " << rowsEnd << ", the page at " << scrolled->height();
}

// Goes through the pages in the sidebar's order and measures how far the controls end from the
// scroll handle.
TEST(SettingsPanelViewTest, EveryPageKeepsItsControlsClearOfTheScrollHandle)
{
    Objects objects;
    hub::HubPanelModel panel(hub::HubPanelFeatures{{hub::HubModule::Clipboard}, false, false});
    SettingsView settings = objects.view();
    settings.clipboard.ignoreList = &objects.ignoreList;
    settings.clipboard.retention = &objects.retention;
    SettingsPanelView view(panel, &objects.catalog, settings);
    // The panel's width, shorter than the pages, so they scroll and show their bars.
    view.resize(760, 160);
    view.show();
    int scrolled = 0;
    // Takes the sections from the same function that decides what the sidebar lists, so each of
    // them has a row to click.
    for (const SettingsSection section : SettingsPanelView::listedSections(settings)) {
        view.sidebar()->row(section)->click();
        // The page left fades out over the new one and is deleted after: wait
        // until the new page's scroll area is the only one.
        const std::string title = hub::SettingsSections::title(section).toStdString();
        // Two scroll areas exist during the fade, and findChild() could return the one that is
        // leaving. The title is added to the message because the loop runs over several pages.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChildren<QScrollArea *>().size() == 1; }, 10000)) << title;
        QApplication::processEvents();
        const auto *scroll = view.findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        const QScrollBar *bar = scroll->verticalScrollBar();
        if (!bar->isVisible())
            continue; // a page that fits has no bar to keep clear of
        // Counted so that the test cannot pass just because no page had a visible bar.
        ++scrolled;
        // The handle is drawn at the bar's trailing edge.
        const int handleLeft = bar->mapTo(&view, QPoint(bar->width(), 0)).x() - design::DSScrollIndicator::width;
        // The distance from a widget's right edge to the left edge of the handle, in the view's
        // coordinates. With a handle that starts at 750, a control ending at 740 has 10, and one
        // ending at 755 has -5 and lies under it.
        const auto clearance = [&](const QWidget *w) { return handleLeft - w->mapTo(&view, QPoint(w->width(), 0)).x(); };
        EXPECT_GE(clearance(scroll->widget()), design::DSScrollIndicator::gutter) << title;
        for (const QWidget *control : scroll->widget()->findChildren<QWidget *>()) {
            // Only controls that can take the focus are measured, as those are the ones to be
            // clicked or typed in; plain labels and hidden widgets are passed over.
            if (control->isVisibleTo(&view) && control->focusPolicy() != Qt::NoFocus)
                EXPECT_GE(clearance(control), design::DSScrollIndicator::gutter)
                    << title << ": " << control->metaObject()->className() << " "
                    << control->accessibleName().toStdString();
        }
    }
    EXPECT_GE(scrolled, 4) << "General, Shortcuts, Clipboard and Appearance scroll";
}

// One run of the text test: a style, which brings its own face and letter case, and the panel
// width its texts have to fit into.
struct StyleAtWidth {
    design::StyleKey style;
    int width;
};

// Prints the style's raw value with the width directly behind it, the same form the test names
// have.
void PrintTo(const StyleAtWidth &row, std::ostream *os) { *os << core::rawValue(row.style).toStdString() << row.width; }

class SettingsTextsTest : public testing::TestWithParam<StyleAtWidth>
{
};

// Every section's captions, buttons, labels and badges have the room their
// text takes in the style's own face and case, the pages built before they
// are put under the panel's environment, as the panel does.
TEST_P(SettingsTextsTest, EverySectionShowsItsTextsWhole)
{
    Objects objects;
    hub::HubPanelModel panel(hub::HubPanelFeatures{{hub::HubModule::Clipboard}, false, false});
    SettingsView settings = objects.view();
    settings.clipboard.ignoreList = &objects.ignoreList;
    settings.clipboard.retention = &objects.retention;
    // Made with no parent and so outside the host's environment at first. The texts are measured
    // for whatever holds at that moment, and the pages have to measure again once they join the
    // host, which also deletes the view.
    auto *view = new SettingsPanelView(panel, &objects.catalog, settings);
    QWidget host;
    design::DesignEnvironment env;
    env.style = GetParam().style;
    // The style has a say in the theme, so the wanted theme is passed through effective() instead
    // of being set directly.
    env.theme = design::StylePalette::effective(design::ThemeKey::Ondrel, design::ThemeVariant::Dark, env.style);
    // Installed on the host before the view moves there, so the view meets the finished
    // environment on joining and not a change of it later.
    design::DesignScope::install(&host)->setEnvironment(env);
    view->setParent(&host);
    host.resize(GetParam().width, 480);
    view->resize(GetParam().width, 480);
    host.show();
    int checked = 0;
    for (const SettingsSection section : SettingsPanelView::listedSections(settings)) {
        view->sidebar()->row(section)->click();
        const auto *scroll = view->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        // A wrapped text's height reaches its row over a few layout passes:
        // the page is read once they settled (or the wait ends, and the cut
        // is reported).
        QTest::qWaitFor([&] { return design::DSTextRoom::cutTexts(scroll->widget()).empty(); }, 2000);
        const std::string title = hub::SettingsSections::title(section).toStdString();
        // Counts the widgets looked at on each page. Pages that stayed empty would have no cut
        // texts either, and the total at the end rules that out.
        checked += int(scroll->widget()->findChildren<QWidget *>().size());
        // Reports each cut text as a failure of its own and goes on, so one run lists them all
        // with the room they have and the room they need.
        for (const design::DSTextRoom::CutText &cut : design::DSTextRoom::cutTexts(scroll->widget()))
            ADD_FAILURE() << title << ": " << cut.widget.toStdString() << " \"" << cut.text.toStdString() << "\" has "
                          << cut.room << " for " << cut.needs;
    }
    EXPECT_GT(checked, 50);
}

// Two styles at two widths give four runs. The name is the style's raw value and the width, so a
// failure tells which pair it was.
INSTANTIATE_TEST_SUITE_P(Styles, SettingsTextsTest,
                         testing::Values(StyleAtWidth{design::StyleKey::Sarang, 680},
                                         StyleAtWidth{design::StyleKey::Sarang, 600},
                                         StyleAtWidth{design::StyleKey::Manual, 680},
                                         StyleAtWidth{design::StyleKey::Manual, 600}),
                         [](const auto &info) {
                             return core::rawValue(info.param.style).toStdString() + std::to_string(info.param.width);
                         });

// A panel can be shown before or without a SettingsView. Shortcuts needs just the catalogue and
// still works; the other sections fall back to a notice text in place of a page.
TEST(SettingsPanelViewTest, WithoutSettingsShortcutsStillListsAndOthersSaySo)
{
    core::ShortcutCatalog catalog(core::ShortcutCatalog::fixedShortcuts());
    for (const SettingsSection section : core::allCases<SettingsSection>()) {
        const SettingsPanelView::Content content = SettingsPanelView::content(section, std::nullopt, &catalog);
        std::unique_ptr<QWidget> widget(content.widget);
        if (section == SettingsSection::Shortcuts) {
            auto *page = qobject_cast<ShortcutsSettingsSection *>(widget.get());
            ASSERT_NE(page, nullptr);
            // Recorders come from the settings, so without them the page lists the catalogue
            // alone, one row for each entry.
            EXPECT_TRUE(page->recorderViews().empty());
            EXPECT_EQ(page->rowLabels().size(), catalog.entries().size());
        } else if (section == SettingsSection::Dictation) {
            EXPECT_EQ(content.notice, SettingsPanelView::dictationNotice);
        } else {
            EXPECT_EQ(content.notice, SettingsPanelView::settingsNotice) << core::rawValue(section).toStdString();
        }
    }
    Objects objects;
    SettingsView view = objects.view();
    // A page function that is set but returns null counts as a page that could not be made. The
    // section then shows its notice and not an empty page.
    view.featurePages[SettingsSection::Dictation] = [] { return nullptr; };
    EXPECT_EQ(SettingsPanelView::content(SettingsSection::Dictation, view, &catalog).notice,
              SettingsPanelView::dictationNotice);
}

// Being offered and being listed are two questions. With the same null clipboard objects the view
// does not offer Clipboard, as the first builder case shows, but the panel still lists it because
// the module is among the features.
TEST(SettingsPanelViewTest, AClipboardThatDidNotStartKeepsItsSectionWithTheNotice)
{
    core::ShortcutCatalog catalog(core::ShortcutCatalog::fixedShortcuts());
    Objects objects;
    SettingsView view = objects.view();
    view.features.modules.insert(hub::HubModule::Clipboard);
    view.clipboard.ignoreList = nullptr;
    view.clipboard.retention = nullptr;
    const std::vector<SettingsSection> listed = SettingsPanelView::listedSections(view);
    EXPECT_NE(std::find(listed.begin(), listed.end(), SettingsSection::Clipboard), listed.end());
    const SettingsPanelView::Content content = SettingsPanelView::content(SettingsSection::Clipboard, view, &catalog);
    // No widget comes with the notice, so a caller has to check the widget for null before showing
    // it.
    EXPECT_EQ(content.widget, nullptr);
    EXPECT_EQ(content.notice, SettingsPanelView::settingsNotice);
}

// MARK: Whole-list form

TEST(WholeListTest, ShowsEveryOfferedSectionUnderItsTitleInOrder)
{
    Objects objects;
    SettingsView view = objects.view();
    view.clipboard.ignoreList = &objects.ignoreList;
    view.clipboard.retention = &objects.retention;
    // The caller owns the list, as it does a single section's content.
    std::unique_ptr<QWidget> list(view.wholeList());
    QStringList titles;
    // Direct children only: a section's page may contain titled sections of its own, and those
    // would mix their titles into the list.
    for (const design::DSSettingsSection *section : list->findChildren<design::DSSettingsSection *>(Qt::FindDirectChildrenOnly))
        titles << section->title();
    // No dictation page and no experimental objects: those two are left out.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("General"), QStringLiteral("Modules"), QStringLiteral("Shortcuts"),
                                   QStringLiteral("Clipboard"), QStringLiteral("Appearance")}));
    EXPECT_NE(list->findChild<ClipboardSettingsSection *>(), nullptr);
}

// MARK: Bubble and notch rows

struct BubbleCase {
    const char *name;
    hub::BubbleForm form;
    hub::StripMode mode;
    // The expected titles from top to bottom, including the rows that the stored form and mode
    // leave on the page.
    QStringList rows;
};

void PrintTo(const BubbleCase &row, std::ostream *os) { *os << row.name; }

class BubbleNotchRowsTest : public testing::TestWithParam<BubbleCase>
{
};

TEST_P(BubbleNotchRowsTest, ShowTheRowsOfTheStoredFormAndMode)
{
    Objects objects;
    // Both values are stored before the rows are made, so the rows have to read them on
    // construction.
    objects.bubbleForm.setForm(GetParam().form);
    objects.bubbleStrip.setMode(GetParam().mode);
    BubbleNotchSettingsRows rows({&objects.bubbleForm, &objects.bubbleStrip, true});
    EXPECT_EQ(rows.rowTitles(), GetParam().rows);
    // The control holds the form as the enum's number in a QVariant, so the expected value is
    // converted the same way.
    EXPECT_EQ(rows.shapeControl()->selection(), QVariant(int(GetParam().form)));
}

// The round button has no strip, so it shows one row even with AlwaysThese stored. The side notch
// adds the strip's mode, and with AlwaysThese also a switch for each of the five modules: two rows
// grow to seven.
INSTANTIATE_TEST_SUITE_P(
    Forms, BubbleNotchRowsTest,
    testing::Values(BubbleCase{"RoundButtonShowsOnlyTheShape", hub::BubbleForm::Button, hub::StripMode::AlwaysThese,
                               {QStringLiteral("Bubble shape")}},
                    BubbleCase{"SideNotchActiveNow", hub::BubbleForm::EdgeNotch, hub::StripMode::ActiveNow,
                               {QStringLiteral("Bubble shape"), QStringLiteral("Notch strip")}},
                    BubbleCase{"SideNotchAlwaysThese", hub::BubbleForm::EdgeNotch, hub::StripMode::AlwaysThese,
                               {QStringLiteral("Bubble shape"), QStringLiteral("Notch strip"),
                                QStringLiteral("Strip: Dictation"), QStringLiteral("Strip: Focus"),
                                QStringLiteral("Strip: Media"), QStringLiteral("Strip: Clipboard"),
                                QStringLiteral("Strip: System")}}),
    [](const testing::TestParamInfo<BubbleCase> &info) { return std::string(info.param.name); });

TEST(BubbleNotchRowsTest, SwitchesPinInCaseOrderAndTheGeneralPageShowsThemOnlyForTheBubble)
{
    Objects objects;
    objects.bubbleForm.setForm(hub::BubbleForm::EdgeNotch);
    objects.bubbleStrip.setMode(hub::StripMode::AlwaysThese);
    objects.bubbleStrip.setPinned({hub::StripModule::Media});
    BubbleNotchSettingsRows rows({&objects.bubbleForm, &objects.bubbleStrip, true});
    // Finds a strip switch by its title. The result is null when there is no such row or it is not
    // a toggle row, so a renamed title would crash the calls below rather than fail a check.
    const auto toggle = [&rows](const char *title) {
        return qobject_cast<design::DSSettingsToggleRow *>(rows.row(QString::fromLatin1(title)));
    };
    EXPECT_TRUE(toggle("Strip: Media")->isOn());
    EXPECT_FALSE(toggle("Strip: Dictation")->isOn());
    // Sends the row's signal directly instead of clicking, which allows an "on" to be sent for a
    // module that is already pinned.
    Q_EMIT toggle("Strip: System")->toggled(true);
    Q_EMIT toggle("Strip: Dictation")->toggled(true);
    Q_EMIT toggle("Strip: Media")->toggled(true); // already pinned: nothing changes
    // Pinned in the order Media, System, Dictation, but read back as Dictation, Media, System. The
    // order follows the enum and not the clicks, and the second "on" for Media added no duplicate.
    EXPECT_EQ(objects.bubbleStrip.pinned(), (std::vector<hub::StripModule>{
                                                hub::StripModule::Dictation, hub::StripModule::Media,
                                                hub::StripModule::System}));
    Q_EMIT toggle("Strip: Media")->toggled(false);
    EXPECT_EQ(objects.bubbleStrip.pinned(),
              (std::vector<hub::StripModule>{hub::StripModule::Dictation, hub::StripModule::System}));
    // The rows that stay are the same objects: the segment just chosen keeps the focus.
    QWidget *shape = rows.row(QStringLiteral("Bubble shape"));
    design::DSSegmented *strip = rows.stripControl();
    // Chooses through the control, as a person would. The mode has to reach the settings object,
    // and the five switches have to go from the rows already on show.
    strip->choose(int(hub::StripMode::ActiveNow));
    QCoreApplication::processEvents();
    EXPECT_EQ(objects.bubbleStrip.mode(), hub::StripMode::ActiveNow);
    EXPECT_EQ(rows.rowTitles(), (QStringList{QStringLiteral("Bubble shape"), QStringLiteral("Notch strip")}));
    EXPECT_EQ(rows.row(QStringLiteral("Bubble shape")), shape);
    EXPECT_EQ(rows.stripControl(), strip);
    // The caption is optional; value_or turns a missing one into an empty text, which then fails
    // the comparison instead of being read while empty.
    EXPECT_TRUE(qobject_cast<design::DSSettingsRow *>(rows.row(QStringLiteral("Notch strip")))
                    ->caption()
                    .value_or(QString())
                    .startsWith(QStringLiteral("Shows what is going")));

    SettingsView view = objects.view();
    // The last field is bubbleInUse. The stored form and mode are the same in both checks below,
    // so this flag alone decides whether the rows appear.
    view.bubbleNotchControls = BubbleNotchControls{&objects.bubbleForm, &objects.bubbleStrip, false};
    EXPECT_FALSE(GeneralSettingsSection(view).rowTitles().contains(QStringLiteral("Bubble shape")));
    view.bubbleNotchControls->bubbleInUse = true;
    // A second page is made for this check, since the page takes the controls from the view it is
    // constructed with.
    EXPECT_TRUE(GeneralSettingsSection(view).rowTitles().contains(QStringLiteral("Bubble shape")));
}

// MARK: Colours and motion

TEST(SettingsLabelTest, ALabelMadeBeforeItsScopeTakesTheScopesColoursWhenShown)
{
    QWidget host;
    // Starts from the environment the host already has and changes two values, so the rest of it
    // stays complete.
    design::DesignEnvironment dark = design::DesignScope::environment(&host);
    dark.colorScheme = design::ColorScheme::Dark;
    dark.accent.text = 0x7AB8FF;
    design::DesignScope::install(&host)->setEnvironment(dark);
    // Made inside a button first, as the recorder's suggestions are.
    auto *label = new SettingsLabel(QStringLiteral("Ctrl+Alt+D"), design::DSFont::text(11, design::DSWeight::medium),
                                    design::DSInkRole::Text);
    // The tint is asked for while the label has no parent, so the scope's accent cannot be known
    // yet and has to be looked up later.
    label->setAccentTint(true);
    auto *button = new QWidget;
    label->setParent(button);
    // The label comes under the scope through its button. Qt sends the parent change to the button
    // and not to the label inside it, so the label cannot rely on that event and must take its
    // colours when shown.
    button->setParent(&host);
    host.show();
    EXPECT_EQ(label->palette().color(QPalette::WindowText), dark.accentColor(design::DSAccentRole::Tint));
}

// begin() returns whether a cover was laid over the window, and each of its reasons to refuse is
// tried here: reduced motion, a cover already there and a window that is not visible.
TEST(ThemeChangeFadeTest, CoversTheWindowUnlessMotionIsReduced)
{
    QWidget window;
    window.resize(200, 100);
    auto *child = new QWidget(&window);
    window.show();
    EXPECT_FALSE(ThemeChangeFade::begin(child, true));
    // A refusal must also leave nothing behind, as an overlay that is never animated would stay
    // over the window.
    EXPECT_EQ(window.findChild<QLabel *>(QLatin1String(ThemeChangeFade::overlayName)), nullptr);
    EXPECT_TRUE(ThemeChangeFade::begin(child, false));
    auto *overlay = window.findChild<QLabel *>(QLatin1String(ThemeChangeFade::overlayName));
    ASSERT_NE(overlay, nullptr);
    // begin() was given the child, but the cover has the size of the whole window, because a theme
    // change redraws all of it.
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_FALSE(ThemeChangeFade::begin(child, false)); // one picture at a time
    QWidget hidden;
    // A window that was never shown has nothing on screen to fade from.
    EXPECT_FALSE(ThemeChangeFade::begin(&hidden, false));
}

} // namespace
} // namespace ferrick::settings
