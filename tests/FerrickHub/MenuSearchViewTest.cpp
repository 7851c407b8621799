/*
 * Sends synthetic keys and clicks to the menu search page and checks both what it shows and what
 * it asks of the model. The model is real but stands on lambdas that park each menu read and each
 * press, so a test decides when one finishes by calling the saved callback. Items travel from the
 * fixture read through the model into the view's rows, and keys travel back as selection moves and
 * presses. The last two tests host the page in the tab panel, which follows the model's open
 * state.
 */
#include "FerrickHub/HubPanelModel.h"
#include "TargetPaths.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/MenuReadWorker.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/MenuSearchRowButton.h"
#include "FerrickHub/MenuSearchView.h"
#include "FerrickHub/OverviewTab.h"

#include "FerrickDesign/DSFontRegistry.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

MenuItemEntry entry(QStringList path, bool enabled = true, std::optional<QString> shortcut = std::nullopt)
{
    // The counter lives for the whole run, so no two items share a node, even across tests.
    static int token = 0;
    // The title is copied out before the path is moved from. It is the last component: {"File",
    // "Export", "Image", "PNG"} gives "PNG", so the path must not be empty.
    const QString title = path.last();
    return MenuItemEntry{std::move(path), title, std::move(shortcut), enabled, platform::MenuAXNode{token++}};
}

class MenuSearchViewTest : public ::testing::Test
{
protected:
    // Unanswered reads in the order they were asked for; back() answers the newest.
    std::vector<std::function<void(MenuReadResult)>> reads;
    std::vector<MenuItemEntry> pressed;
    // Holds just the latest press, and is empty until a press happens.
    std::function<void(MenuPressOutcome)> pendingPress;
    // Declared after the members its lambdas write to, so it is destroyed before them.
    MenuSearchModel search{{[] { return true; }, [] { return std::optional<AppIdentity>(AppIdentity{42, 1}); },
                            [this](const AppIdentity &, std::function<void(MenuReadResult)> done) {
                                reads.push_back(std::move(done));
                                return std::make_shared<MenuReadCancellation>();
                            },
                            [this](const AppIdentity &, const MenuItemEntry &e, std::function<void(MenuPressOutcome)> done) {
                                pressed.push_back(e);
                                pendingPress = std::move(done);
                            },
                            [] {}}};

    // Print is the one disabled item. The flag after the list makes this a truncated read, which
    // the status line test depends on.
    static MenuReadResult fixtureRead()
    {
        return {{entry({"File", "New Tab"}, true, QStringLiteral("Ctrl+T")),
                 entry({"File", "Save"}, true, QStringLiteral("Ctrl+S")),
                 entry({"File", "Save As…"}, true, QStringLiteral("Ctrl+Shift+S")),
                 entry({"File", "Export", "Image", "PNG"}), entry({"File", "Print"}, false, QStringLiteral("Ctrl+P"))},
                true,
                {}};
    }

    void openAndRead()
    {
        search.open();
        // The check guards back() on an empty vector. A failure here returns from this helper
        // alone; the calling test carries on.
        ASSERT_FALSE(reads.empty());
        reads.back()(fixtureRead());
    }

    static void type(QWidget *target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
};

TEST_F(MenuSearchViewTest, StatusLineFollowsTheModel)
{
    // The view is built before the model opens, so it has to follow later changes. Other tests
    // build it after the read and need it to pick up existing state.
    MenuSearchView view(search);
    search.open();
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("Reading menus…"));
    reads.back()(fixtureRead());
    EXPECT_TRUE(view.statusLine()->isHidden()) << "no query: a truncated read says nothing";
    EXPECT_TRUE(view.rows().empty());

    QTest::keyClicks(view.searchField(), QStringLiteral("   "));
    EXPECT_TRUE(view.statusLine()->isHidden()) << "spaces alone are no query";
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), QStringLiteral("zebra"));
    // The read was truncated here too, but having no match takes precedence over that warning.
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("No menu item matches"));
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), QStringLiteral("png"));
    EXPECT_EQ(view.statusLine()->text(), QStringLiteral("Some menus were not fully read"));
    ASSERT_EQ(view.rows().size(), 1u);
    // The path text leaves out the last component, which is the row's title.
    EXPECT_EQ(view.rows()[0]->presentation().pathText, QStringLiteral("File › Export › Image"));
}

TEST_F(MenuSearchViewTest, ArrowsMoveReturnPressesModifiedKeysDoNothing)
{
    openAndRead();
    MenuSearchView view(search);
    // isVisible() is true only when the parents are shown as well, so the notice check at the end
    // needs a shown view; isHidden() has no such need.
    view.show();
    QTest::keyClicks(view.searchField(), QStringLiteral("e")); // every item, by title or path
    ASSERT_EQ(view.rows().size(), 5u);
    EXPECT_TRUE(view.rows()[0]->presentation().showsHighlight);

    type(view.searchField(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(search.selectedIndex(), 0) << "Shift+Down does not move";
    // The selection starts at 0, so two Downs reach 2 and the Up below brings it back to 1, the
    // row that Return must press.
    type(view.searchField(), Qt::Key_Down);
    type(view.searchField(), Qt::Key_Down);
    EXPECT_EQ(search.selectedIndex(), 2);
    EXPECT_TRUE(view.rows()[2]->presentation().showsHighlight);
    EXPECT_FALSE(view.rows()[0]->presentation().showsHighlight);
    type(view.searchField(), Qt::Key_Up);
    EXPECT_EQ(search.selectedIndex(), 1);
    EXPECT_EQ(view.searchField()->text(), QStringLiteral("e")) << "the keys never reach the field";

    type(view.searchField(), Qt::Key_Return);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].title, view.rows()[1]->row().title);
    // The press stays pending until this call, so the test chooses the failure that brings up the
    // notice.
    pendingPress(MenuPressOutcome::Failed);
    EXPECT_TRUE(view.noticeLine()->isVisible());
    EXPECT_EQ(view.noticeLine()->text(), QStringLiteral("Could not press “") + pressed[0].title + QStringLiteral("”"));
}

TEST_F(MenuSearchViewTest, ADisabledRowIsFadedAndCannotBeClicked)
{
    openAndRead();
    MenuSearchView view(search);
    view.resize(400, 300);
    // Showing the view lays out its rows, and the clicks below aim at the centre of a row.
    view.show();
    QTest::keyClicks(view.searchField(), QStringLiteral("print"));
    ASSERT_EQ(view.rows().size(), 1u);
    MenuSearchRowButton *row = view.rows()[0];
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->presentation().opacity, 0.4);
    EXPECT_TRUE(row->accessibleName().endsWith(QStringLiteral("unavailable")));
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(pressed.empty());

    // The same kind of click on an enabled row does press, which shows that the empty result above
    // comes from the row being disabled.
    view.searchField()->clear();
    QTest::keyClicks(view.searchField(), QStringLiteral("png"));
    ASSERT_EQ(view.rows().size(), 1u);
    QTest::mouseClick(view.rows()[0], Qt::LeftButton);
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].title, QStringLiteral("PNG"));
}

TEST_F(MenuSearchViewTest, CtrlFOnATabOpensThePageAndChangingTabsClosesIt)
{
    // The panel model and the page share one search model, so closing it from either side is seen
    // by both.
    HubPanelModel model(HubPanelFeatures::everything(), &search);
    HubTabPanelInputs inputs;
    inputs.panel = &model;
    inputs.makeMenuSearchPage = [this]() -> QWidget * { return new MenuSearchView(search); };
    inputs.tabPages[HubTab::Media] = [] { return new QWidget; };
    QWidget host;
    host.resize(600, 420);
    // The host owns the panel. It is declared after the panel model, so both widgets are gone
    // before the model they point to.
    auto *panel = new HubTabPanel(inputs, &host);
    panel->resize(host.size());
    host.show();
    EXPECT_NE(qobject_cast<OverviewTab *>(panel->page()), nullptr);

    // Emitting the signal directly avoids depending on window focus, which real shortcut delivery
    // needs.
    Q_EMIT panel->findShortcut()->activated();
    EXPECT_TRUE(search.isOpen());
    EXPECT_EQ(panel->pageKind(), HubTabPanel::Page::MenuSearch);
    EXPECT_NE(qobject_cast<MenuSearchView *>(panel->page()), nullptr);

    model.selectTab(HubTab::Media);
    EXPECT_FALSE(search.isOpen());
    EXPECT_EQ(panel->pageKind(), HubTabPanel::Page::Tab);

    Q_EMIT panel->findShortcut()->activated();
    ASSERT_EQ(panel->pageKind(), HubTabPanel::Page::MenuSearch);
    search.close(); // a press that succeeded
    EXPECT_EQ(panel->pageKind(), HubTabPanel::Page::Tab);
}

TEST_F(MenuSearchViewTest, SavesScreenshot)
{
    // Fonts are registered before any widget exists, so the picture is drawn with the bundled
    // ones.
    design::DSFontRegistry::registerBundled();
    HubPanelModel model(HubPanelFeatures::everything(), &search);
    HubTabPanelInputs inputs;
    inputs.panel = &model;
    inputs.makeMenuSearchPage = [this]() -> QWidget * { return new MenuSearchView(search); };
    HubTabPanel panel(inputs);
    model.openMenuSearch();
    reads.back()(fixtureRead());
    search.setQuery(QStringLiteral("s"));
    // The query matches Save and Save As…, so moving by one puts the highlight on a second row.
    search.moveSelection(1);

    const QString directory = QStringLiteral(ONDREL_HUB_SCREENSHOT_DIR);
    // Creates missing parent folders as well, and an existing folder is no error.
    QDir().mkpath(directory);
    panel.setProperty("hubSurfaceID", QStringLiteral("notch"));
    panel.setProperty("hubNotchReserve", 32.0);
    panel.resize(640, 460);
    panel.show();
    // Lets pending layout and paint events run before the panel is grabbed.
    QApplication::processEvents();
    ASSERT_TRUE(panel.grab().toImage().save(directory + QStringLiteral("/menu-search.png")));
}

} // namespace
} // namespace ferrick::hub
