/*
 * Pins the wording and card states of the welcome pages that deal with tools, presets and the
 * closing line. Most tests hand a module set, and often a surface, to a static function and
 * compare the exact strings that come back, so a changed phrase or order shows up here. The others
 * build a real page, then read its cards, labels or heading, and click where a callback matters.
 * Every page is built inside its own test, and the one value they share is the constant set of
 * shortcut labels.
 */
#include "FerrickWelcomeViews/WelcomePages.h"
#include "FerrickWelcomeViews/WelcomeScene.h"

#include "WelcomeViewsTesting.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ferrick::welcome {
namespace {

using hub::HubModule;
using hub::HubModuleSet;
using core::HubSurfaceID;

// Four different chords, so an entry that reads the wrong field fails the exact comparison. The
// done page prints the first beside "dictation" and the second beside "clipboard".
const WelcomeShortcutLabels labels{QStringLiteral("Ctrl+Alt+D"), QStringLiteral("Shift+Super+V"),
                                   QStringLiteral("Alt+Super+N"), QStringLiteral("Alt+Tab")};

// One build of the app and the lead sentence it must give. The name becomes the end of the test's
// name, so it has to be unique in the table and made of letters and digits.
struct LeadCase {
    const char *name;
    HubModuleSet present;
    HubSurfaceID surface;
    QString lead;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LeadCase; a failure then prints the case name instead of the raw bytes of the struct.
void PrintTo(const LeadCase &c, std::ostream *os) { *os << c.name; }

class WelcomeIntroLeadTest : public ::testing::TestWithParam<LeadCase>
{
};

TEST_P(WelcomeIntroLeadTest, NamesOnlyTheToolsThatExist)
{
    EXPECT_EQ(WelcomeIntroCopy::lead(GetParam().present, GetParam().surface), GetParam().lead);
}

// The table shrinks the set step by step. Eight modules without the previews lose both "a window
// switcher" and "Dock previews" but keep "and more", since some of those present go unnamed.
// Clipboard and Notes are both named, so "and more" goes too. Focus alone has no name in the
// sentence: the dash and its list vanish and the verb turns singular.
INSTANTIATE_TEST_SUITE_P(
    Builds, WelcomeIntroLeadTest,
    ::testing::Values(
        LeadCase{"AllNineOnTheNotch", hub::allHubModules(), HubSurfaceID::Notch,
                 QStringLiteral("Nine small tools that live in your notch \u2014 dictation, clipboard, a window "
                                "switcher, Dock previews, notes and more.")},
        LeadCase{"AllNineOnTheBubble", hub::allHubModules(), HubSurfaceID::FloatingIsland,
                 QStringLiteral("Nine small tools at the edge of your screen \u2014 dictation, clipboard, a window "
                                "switcher, Dock previews, notes and more.")},
        LeadCase{"WithoutPreviews",
                 {HubModule::Focus, HubModule::Notes, HubModule::Dictation, HubModule::Clipboard, HubModule::Media,
                  HubModule::Audio, HubModule::Shelf, HubModule::Keyboard},
                 HubSurfaceID::Notch,
                 QStringLiteral("Eight small tools that live in your notch \u2014 dictation, clipboard, notes and "
                                "more.")},
        LeadCase{"OnlyNamedTools", {HubModule::Notes, HubModule::Clipboard}, HubSurfaceID::Notch,
                 QStringLiteral("Two small tools that live in your notch \u2014 clipboard and notes.")},
        LeadCase{"OneTool", {HubModule::Focus}, HubSurfaceID::Notch,
                 QStringLiteral("One small tool that lives in your notch.")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeIntroPage, TheSceneListsThePresentToolsOnly)
{
    // With every module present the copy and the scene must agree on the same names in the same
    // order.
    EXPECT_EQ(WelcomeIntroCopy::sceneTools(hub::allHubModules()), WelcomeScene::allIntroTools());
    // Focus adds no line to the scene, and Dictation comes first although Notes is written first
    // here.
    EXPECT_EQ(WelcomeIntroCopy::sceneTools({HubModule::Notes, HubModule::Dictation, HubModule::Focus}),
              (QStringList{QStringLiteral("Dictation"), QStringLiteral("Notes")}));
}

TEST(WelcomeModulesPage, CountsTheModulesOnAndSelectsTheMatchingPreset)
{
    int applied = 0;
    WelcomeModulesPage all(hub::allHubModules(), hub::allHubModules(), [&](const hub::ModulePreset &) { ++applied; });
    EXPECT_EQ(all.countLine(), QStringLiteral("9 of 9 on"));
    // Stops the test before the index reads below if the cards and the presets differ in number.
    ASSERT_EQ(all.cards().size(), hub::ModulePreset::allCases().size());
    EXPECT_EQ(all.selectedCard(), 0);
    EXPECT_EQ(all.cards().at(0)->accessibleName(),
              hub::ModulePreset::everything().title + QStringLiteral(", 9 modules"));
    EXPECT_TRUE(all.cards().at(0)->property("dsAccessibleSelected").toBool());
    // The counter started at zero, so a value of one also shows that building the page and reading
    // its cards applied nothing.
    all.cards().at(1)->click();
    EXPECT_EQ(applied, 1);

    // Eight of nine modules match no preset, which the page reports as -1 instead of picking the
    // nearest card.
    HubModuleSet someOff = hub::allHubModules();
    someOff.erase(HubModule::Media);
    WelcomeModulesPage none(hub::allHubModules(), someOff, {});
    EXPECT_EQ(none.countLine(), QStringLiteral("8 of 9 on"));
    EXPECT_EQ(none.selectedCard(), -1);

    // The writing preset sits at index 1, after "everything" at 0, so selection follows the
    // enabled modules and not the last click.
    WelcomeModulesPage writing(hub::allHubModules(), hub::ModulePreset::writing().modules, {});
    EXPECT_EQ(writing.selectedCard(), 1);
}

TEST(WelcomeModulesPage, ABuildWithoutAPresetsModulesOffersNoSuchCard)
{
    // Both numbers in the count line come from this build: two present and two on give "2 of 2",
    // not "2 of 9". With no preset on offer the lead, asked for with false, has just the sentence
    // about Settings.
    const HubModuleSet present = {HubModule::Focus, HubModule::Notes};
    WelcomeModulesPage page(present, present, {});
    EXPECT_TRUE(page.cards().empty());
    EXPECT_EQ(page.countLine(), QStringLiteral("2 of 2 on"));
    EXPECT_EQ(WelcomeIntroCopy::modulesLead(false), QStringLiteral("Change it any time in Settings."));
}

TEST(WelcomeAlsoPage, ListsTheEnabledAlsoModulesInTableOrder)
{
    EXPECT_EQ(WelcomeAlsoPage::entries(hub::allHubModules()).size(), 5u);
    // Given Keyboard before Media, the entries come back as Media, then Keyboard layouts; Notes is
    // no "also" module and is dropped.
    const auto two = WelcomeAlsoPage::entries({HubModule::Keyboard, HubModule::Media, HubModule::Notes});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].title, QStringLiteral("Media"));
    EXPECT_EQ(two[1].title, QStringLiteral("Keyboard layouts"));
    EXPECT_TRUE(WelcomeAlsoPage::entries({HubModule::Notes, HubModule::Dictation}).empty());
}

TEST(WelcomeDonePage, RepeatsHowToOpenWhatIsOn)
{
    // The way to open the hub comes first, then clipboard before dictation, whatever order the
    // labels have. Notes gets no entry even when it is on, as the second check shows with Notes
    // alone.
    EXPECT_EQ(WelcomeDonePage::entries(hub::allHubModules(), HubSurfaceID::Notch, labels),
              (QStringList{QStringLiteral("Click the notch"), QStringLiteral("Shift+Super+V clipboard"),
                           QStringLiteral("Ctrl+Alt+D dictation")}));
    EXPECT_EQ(WelcomeDonePage::entries({HubModule::Notes}, HubSurfaceID::FloatingIsland, labels),
              QStringList{QStringLiteral("Click the tab at the edge")});
}

// The line under "You're set." says where Ondrel's menu is: the place the
// shell names, drawn on the page, or the menu bar's when it names none.
TEST(WelcomeDonePage, SaysWhereOndrelsMenuIs)
{
    const QString again = QStringLiteral(" Settings \u203A General \u203A Show the welcome again.");
    // Each pair holds the place the shell names and the full line expected for it; the empty
    // string stands for a shell that names none.
    for (const auto &[whereabouts, line] : std::vector<std::pair<QString, QString>>{
             {QString(), QStringLiteral("Find Ondrel in the menu bar under \u25C8.") + again},
             {QStringLiteral("Right-click the edge tab for Ondrel\u2019s menu."),
              QStringLiteral("Right-click the edge tab for Ondrel\u2019s menu.") + again},
         }) {
        // Both pairs run through the same checks, so the trace tells which one failed.
        SCOPED_TRACE(whereabouts.toStdString());
        EXPECT_EQ(WelcomeDonePage::findOndrelLine(whereabouts), line);
        WelcomeDonePage page(hub::allHubModules(), HubSurfaceID::FloatingIsland, labels, whereabouts);
        QStringList shown;
        // findChildren searches the whole widget tree, so the line is found however deeply the
        // page nests its label.
        for (const QLabel *label : page.findChildren<QLabel *>())
            shown << label->text();
        EXPECT_TRUE(shown.contains(line)) << shown.join(u'|').toStdString();
    }
}

TEST(WelcomeHeadings, AreHeadingsNamedByTheirText)
{
    WelcomeAlsoPage page(hub::allHubModules());
    // The heading is dereferenced below, so a missing one has to end the test here.
    ASSERT_NE(page.heading(), nullptr);
    EXPECT_EQ(page.heading()->property("dsAccessibleRole").toInt(), int(QAccessible::Heading));
    EXPECT_EQ(page.heading()->accessibleName(), QStringLiteral("And also"));
    EXPECT_EQ(page.heading()->text(), QStringLiteral("And also"));
}

} // namespace
} // namespace ferrick::welcome
