/*
 * Checks which feature rows are listed once some modules are switched off and the panel has only
 * certain parts, and the text built from those rows. The ids helper reduces the rows to their
 * names, so one comparison covers both membership and order. The remaining tests read the full,
 * unfiltered list and the function that joins names into a sentence.
 */
#include "FerrickHub/OverviewFeatureList.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

QStringList ids(const std::vector<OverviewFeature> &rows)
{
    QStringList result;
    for (const auto &row : rows)
        result << row.id();
    return result;
}

TEST(OverviewFeatureListTest, RowsFollowSwitchedOffModulesAndWhatExists)
{
    const auto all = OverviewFeatureList::visible({}, HubPanelFeatures::everything());
    EXPECT_EQ(ids(all), (QStringList{"Focus", "Notes", "Dictation", "Clipboard", "Media", "Audio", "Shelf", "Keyboard",
                                     "Previews", "Permissions"}));
    const auto some = OverviewFeatureList::visible({HubModule::Media, HubModule::Audio}, HubPanelFeatures::everything());
    // Ten rows less Media and Audio leave eight, and Permissions still closes the list.
    EXPECT_EQ(some.size(), 8u);
    EXPECT_EQ(some.back().tab, HubTab::Permissions);

    // With nothing switched off, a default-constructed HubPanelFeatures still lists no row, not
    // even Permissions.
    EXPECT_TRUE(OverviewFeatureList::visible({}, HubPanelFeatures{}).empty());
    EXPECT_EQ(ids(OverviewFeatureList::visible({}, HubPanelFeatures{{HubModule::Keyboard}, false, false})),
              QStringList{"Keyboard"});
}

TEST(OverviewFeatureListTest, ComposedSentences)
{
    const auto &rows = OverviewFeatureList::features();
    // An assertion that stops the test, because rows are indexed up to 9 below.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].blurb(),
              "Today's calendar events. A Pomodoro timer to start, pause and reset. Work and break cycles: 25 minutes "
              "of work, a 5-minute break, and a 15-minute break after every 4 works; skip a break, or stop after one.");
    EXPECT_EQ(rows[3].promises.first(), "Your last 50 copies, searchable; pin up to 20 to keep them.");
    EXPECT_EQ(rows[9].blurb(), "Accessibility, Screen Recording, Input Monitoring, Microphone, Calendar and Audio "
                               "Recording: whether each is granted, what it is for, and a button to ask for it.");
}

TEST(OverviewFeatureListTest, NaturalList)
{
    EXPECT_EQ(OverviewFeatureList::naturalList({}), "");
    EXPECT_EQ(OverviewFeatureList::naturalList({"A"}), "A");
    EXPECT_EQ(OverviewFeatureList::naturalList({"A", "B"}), "A and B");
    EXPECT_EQ(OverviewFeatureList::naturalList({"A", "B", "C"}), "A, B and C");
}

} // namespace
} // namespace ferrick::hub
