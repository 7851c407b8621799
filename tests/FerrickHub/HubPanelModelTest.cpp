/*
 * Checks how the hub's model picks the selected tab, with no widgets involved. The fixture puts a
 * real availability store over an in-memory defaults store and hands it to the model along with a
 * fake menu search, so a case writes to the store or calls the model and then reads the result
 * from the model or the fake. Cases without the fixture check the tab numbering, the visible-tab
 * rule and the list of find sources on their own.
 */
#include "FerrickHub/HubMenuSearch.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"

#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

using platform::MemoryDefaultsStore;

class FakeMenuSearch final : public HubMenuSearch
{
public:
    bool isOpen() const override { return m_open; }
    void open() override { m_open = true; }
    void close() override { m_open = false; }
    void reset() override
    {
        m_open = false;
        // Counted apart from close(), so a case can tell a reset from a plain close.
        ++resets;
    }
    int resets = 0;

private:
    bool m_open = false;
};

class HubPanelModelTest : public ::testing::Test
{
protected:
    HubPanelModelTest() { model.setModuleAvailability(&store); }

    MemoryDefaultsStore defaults;
    ModuleAvailabilityStore store{defaults};
    FakeMenuSearch search;
    // Holds a pointer to search, so it is declared after it and is destroyed first.
    HubPanelModel model{HubPanelFeatures::everything(), &search};
};

TEST(HubTabTest, RawValuesCommandNumbersAndVisibleTabs)
{
    EXPECT_EQ(core::fromRaw<HubTab>(u"Overview"), HubTab::Overview);
    EXPECT_EQ(core::fromRaw<HubTab>(u"overview"), std::nullopt);
    EXPECT_EQ(HubTabCommandNumbers::commandNumber(0), '1');
    // Indexes 0 to 8 give the digits 1 to 9 and index 9 gives 0; there is no eleventh digit, so 10
    // and negative indexes give nothing.
    EXPECT_EQ(HubTabCommandNumbers::commandNumber(8), '9');
    EXPECT_EQ(HubTabCommandNumbers::commandNumber(9), '0');
    EXPECT_EQ(HubTabCommandNumbers::commandNumber(10), std::nullopt);
    EXPECT_EQ(HubTabCommandNumbers::commandNumber(-1), std::nullopt);

    // The first argument is the set of modules that are off: of eleven tabs Audio and Previews
    // drop out and nine stay, in their fixed order.
    const auto tabs = ModuleVisibility::visibleTabs({HubModule::Audio, HubModule::Previews},
                                                    HubPanelFeatures::everything());
    EXPECT_EQ(tabs, (std::vector<HubTab>{HubTab::Overview, HubTab::Focus, HubTab::Notes, HubTab::Dictation,
                                         HubTab::Clipboard, HubTab::Media, HubTab::Shelf, HubTab::Keyboard,
                                         HubTab::Permissions}));
}

TEST(HubTabTest, TabsOfFeaturesThatDoNotExistAreLeftOut)
{
    EXPECT_EQ(ModuleVisibility::visibleTabs({}, HubPanelFeatures{}), std::vector<HubTab>{HubTab::Overview});
    const HubPanelFeatures some{{HubModule::Clipboard, HubModule::Notes}, false, false};
    // Clipboard and Notes exist but Notes is off, which leaves Clipboard beside the Overview.
    EXPECT_EQ(ModuleVisibility::visibleTabs({HubModule::Notes}, some),
              (std::vector<HubTab>{HubTab::Overview, HubTab::Clipboard}));

    HubPanelModel model(some);
    model.selectTab(HubTab::Media);
    EXPECT_EQ(model.selectedTab(), HubTab::Overview);
    model.selectTab(HubTab::Permissions);
    EXPECT_EQ(model.selectedTab(), HubTab::Overview);
    model.selectTab(HubTab::Clipboard);
    EXPECT_EQ(model.selectedTab(), HubTab::Clipboard) << "without a store every present tab is available";
}

TEST_F(HubPanelModelTest, SelectionFollowsModuleAvailabilityAndComesBack)
{
    store.setEnabled(HubModule::Notes, false);
    model.selectTab(HubTab::Notes);
    EXPECT_EQ(model.selectedTab(), HubTab::Overview);
    // The refused tab is not recorded as the explicit choice either.
    EXPECT_EQ(model.lastExplicitTab(), HubTab::Overview);

    int changes = 0;
    auto subscription = model.observe([&] { ++changes; });
    model.selectTab(HubTab::Audio);
    store.setEnabled(HubModule::Audio, false);
    EXPECT_EQ(model.selectedTab(), HubTab::Overview);
    store.setEnabled(HubModule::Audio, true);
    EXPECT_EQ(model.selectedTab(), HubTab::Audio);
    // Selecting, switching off and switching on must each notify; the count is a lower bound, so a
    // step may notify more than once.
    EXPECT_GE(changes, 3) << "store writes reach the model's observers";
}

TEST_F(HubPanelModelTest, AutoOpenPrefersTheShelfOnlyWhileItsModuleIsOn)
{
    model.selectTab(HubTab::Media);
    // In these four calls Shelf wins when the last argument is true and either the trigger is
    // SpringLoad or the middle argument is true. Otherwise the last explicit tab comes back, which
    // an automatic opening leaves as it was.
    model.autoOpenTab(HubOpenTrigger::SpringLoad, false, true);
    EXPECT_EQ(model.selectedTab(), HubTab::Shelf);
    EXPECT_EQ(model.lastExplicitTab(), HubTab::Media);
    model.autoOpenTab(HubOpenTrigger::Toggle, false, true);
    EXPECT_EQ(model.selectedTab(), HubTab::Media);
    model.autoOpenTab(HubOpenTrigger::Toggle, true, true);
    EXPECT_EQ(model.selectedTab(), HubTab::Shelf);
    model.autoOpenTab(HubOpenTrigger::SpringLoad, true, false);
    EXPECT_EQ(model.selectedTab(), HubTab::Media);

    store.setEnabled(HubModule::Media, false);
    // The explicit tab, Media, is off by now, so the fallback is the Overview.
    model.autoOpenTab(HubOpenTrigger::Toggle, false, true);
    EXPECT_EQ(model.selectedTab(), HubTab::Overview);
}

TEST_F(HubPanelModelTest, ChangingTabsClosesTheMenuSearchReselectingKeepsIt)
{
    model.selectTab(HubTab::Media);
    ASSERT_TRUE(model.openMenuSearch());
    model.selectTab(HubTab::Media);
    EXPECT_TRUE(search.isOpen());
    model.selectTab(HubTab::Audio);
    EXPECT_FALSE(search.isOpen());
}

TEST_F(HubPanelModelTest, FindGoesToTheTabsSearchElseTheMenuSearch)
{
    model.selectTab(HubTab::Clipboard);
    EXPECT_TRUE(model.requestFind());
    EXPECT_EQ(model.findRequest(), 1);
    EXPECT_FALSE(model.openMenuSearch());

    model.selectTab(HubTab::Media);
    EXPECT_FALSE(model.requestFind());
    EXPECT_TRUE(model.openMenuSearch());
    EXPECT_TRUE(search.isOpen());

    // Closed by hand, so that the isOpen() check below shows the refused call did not open it.
    search.close();
    model.setShowsShortcutsAndSettings(true);
    EXPECT_FALSE(model.requestFind());
    EXPECT_FALSE(model.openMenuSearch());
    EXPECT_EQ(model.findRequest(), 1);
    EXPECT_FALSE(search.isOpen());

    HubPanelModel withoutSearch(HubPanelFeatures::everything());
    EXPECT_FALSE(withoutSearch.openMenuSearch()) << "no menu search exists";
}

TEST_F(HubPanelModelTest, LeavingTheScreenResetsSettingsPageAndMenuSearch)
{
    model.setShowsShortcutsAndSettings(true);
    model.panelDisappeared();
    EXPECT_FALSE(model.showsShortcutsAndSettings());
    EXPECT_EQ(search.resets, 1);
}

TEST(HubFindSourcesTest, ASourceWithAKnownIdIsReplacedInPlace)
{
    struct Source final : HubFindSource {
        Source(QString id, int tag)
            : m_id(std::move(id))
            , tag(tag)
        {
        }
        QString id() const override { return m_id; }
        QString m_id;
        int tag;
    };
    HubFindSources sources;
    sources.registerSource(std::make_shared<Source>("menu-items", 1));
    sources.registerSource(std::make_shared<Source>("other", 2));
    sources.registerSource(std::make_shared<Source>("menu-items", 3));
    ASSERT_EQ(sources.sources().size(), 2u);
    // The cast holds because only Source objects are registered here; tag 3 in slot 0 shows that
    // the third call took the first one's place.
    EXPECT_EQ(static_cast<Source &>(*sources.sources()[0]).tag, 3);
    EXPECT_EQ(sources.sources()[1]->id(), "other");
}

} // namespace
} // namespace ferrick::hub
