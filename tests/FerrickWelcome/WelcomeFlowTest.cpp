/*
 * Checks which welcome pages a person walks through and where a stored position reopens. A road is
 * the sorted list of step numbers for a set of enabled modules; resume() then maps any stored
 * number onto such a road. Tables of cases fix known roads and known moves, and a loop over every
 * module set checks the rules that must hold for all of them.
 */
#include "FerrickWelcome/WelcomeFlow.h"
#include "FerrickWelcome/WelcomeSetupPlan.h"

#include <gtest/gtest.h>

using namespace ferrick::welcome;
using ferrick::hub::HubModule;
using ferrick::hub::HubModuleSet;

namespace {

// The modules that are switched on and the complete road expected for them, in order.
struct RoadCase {
    const char *name;
    HubModuleSet enabled;
    std::vector<int> road;
};

class WelcomeRoad : public testing::TestWithParam<RoadCase>
{
};

TEST_P(WelcomeRoad, FollowsTheEnabledModules)
{
    EXPECT_EQ(WelcomeFlow::road(GetParam().enabled), GetParam().road);
}

// Steps 0, 3, 5 and 12 are there even with no module. Each module adds its own pages: Dictation
// brings 4 and 6, and Notes brings 10, which gives {0, 3, 4, 5, 6, 10, 12}. Focus brings only 11
// and needs no setup page.
INSTANTIATE_TEST_SUITE_P(
    Roads, WelcomeRoad,
    testing::Values(RoadCase {"AllNine", ferrick::hub::allHubModules(), {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                    RoadCase {"FocusOnly", {HubModule::Focus}, {0, 3, 5, 11, 12}},
                    RoadCase {"KeyboardOnly", {HubModule::Keyboard}, {0, 3, 4, 5, 11, 12}},
                    RoadCase {"DictationAndNotes", {HubModule::Dictation, HubModule::Notes}, {0, 3, 4, 5, 6, 10, 12}},
                    RoadCase {"PreviewsBringsBothProbes", {HubModule::Previews}, {0, 3, 4, 5, 8, 9, 12}},
                    RoadCase {"ClipboardAndMedia", {HubModule::Clipboard, HubModule::Media}, {0, 3, 4, 5, 7, 11, 12}},
                    RoadCase {"Nothing", {}, {0, 3, 5, 12}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeRoadInvariants, HoldForEveryModuleSet)
{
    const HubModuleSet allSet = ferrick::hub::allHubModules();
    // The set is copied to a vector because the loop below needs a fixed position for each module.
    const std::vector<HubModule> all(allSet.begin(), allSet.end());
    // Each bit of the mask stands for one module, so counting up visits every subset once: mask 5,
    // binary 101, enables all[0] and all[2]. The shift needs fewer modules than unsigned has bits.
    for (unsigned mask = 0; mask < (1u << all.size()); ++mask) {
        HubModuleSet enabled;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (mask & (1u << i))
                enabled.insert(all[i]);
        }
        const auto road = WelcomeFlow::road(enabled);
        SCOPED_TRACE(mask);
        // Stops here when the road is too short, because the next lines index it directly.
        ASSERT_GE(road.size(), 4u);
        EXPECT_EQ(road[0], 0);
        EXPECT_EQ(road[1], 3);
        EXPECT_EQ(road.back(), 12);
        EXPECT_NE(std::find(road.begin(), road.end(), 5), road.end());
        EXPECT_TRUE(std::is_sorted(road.begin(), road.end()));
        // Steps 8 and 9 come together or not at all, whichever module asked for them.
        const bool has8 = std::find(road.begin(), road.end(), 8) != road.end();
        const bool has9 = std::find(road.begin(), road.end(), 9) != road.end();
        EXPECT_EQ(has8, has9);
        // The setup page is on the road exactly when the setup plan has a row to show, which ties
        // the two classes together.
        EXPECT_EQ(std::find(road.begin(), road.end(), 4) != road.end(), !WelcomeSetupPlan::rows(enabled).empty());
        // Every stored value resumes onto the road.
        for (int stored = -2; stored <= 14; ++stored) {
            // The range runs from -2 to 14, so it includes numbers below the first step and above
            // the last.
            const int shown = WelcomeFlow::resume(stored, road);
            EXPECT_NE(std::find(road.begin(), road.end(), shown), road.end()) << stored;
        }
        EXPECT_EQ(WelcomeFlow::resume(12, road), 12);
    }
}

// A stored step, the road of today and the step that must be shown for them.
struct ResumeCase {
    const char *name;
    int stored;
    std::vector<int> road;
    int shown;
};

class WelcomeResume : public testing::TestWithParam<ResumeCase>
{
};

TEST_P(WelcomeResume, MapsTheStoredStepOntoTheRoad)
{
    EXPECT_EQ(WelcomeFlow::resume(GetParam().stored, GetParam().road), GetParam().shown);
}

const std::vector<int> fullRoad {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<int> focusRoad {0, 3, 5, 11, 12};
const std::vector<int> dictationNotesRoad {0, 3, 4, 5, 6, 10, 12};

// A step on the road stays. A dropped one moves to the next step on the road: 7 on {0, 3, 4, 5, 6,
// 10, 12} opens 10, and 11 opens 12. Steps 1 and 2 do not follow that rule: they open 4 if the
// road has it and otherwise 0, not 3. Negative numbers and numbers above 12 open 0.
INSTANTIATE_TEST_SUITE_P(
    Resume, WelcomeResume,
    testing::Values(ResumeCase {"OnTheRoad", 7, fullRoad, 7},
                    ResumeCase {"RetiredOneOpensSetup", 1, fullRoad, 4},
                    ResumeCase {"RetiredTwoOpensSetup", 2, fullRoad, 4},
                    ResumeCase {"RetiredWithoutSetupOpensIntro", 2, focusRoad, 0},
                    ResumeCase {"DroppedPageMovesForward", 7, dictationNotesRoad, 10},
                    ResumeCase {"DroppedSetupMovesToHub", 4, focusRoad, 5},
                    ResumeCase {"PastEveryPageEndsAtDone", 11, dictationNotesRoad, 12},
                    ResumeCase {"NinetyNineOpensIntro", 99, fullRoad, 0},
                    ResumeCase {"ThirteenOpensIntro", 13, fullRoad, 0},
                    ResumeCase {"NegativeOpensIntro", -1, fullRoad, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Enabled modules are the first set without the second: {Notes, Focus} less {Focus, Media} leaves
// {Notes}. Media is not in the first set, so removing it changes nothing.
TEST(WelcomeFlowLists, ProbesAndEnabledModules)
{
    EXPECT_EQ(WelcomeFlow::probes(), (std::vector<int> {5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(WelcomeFlow::isProbe(4));
    EXPECT_FALSE(WelcomeFlow::isProbe(11));
    EXPECT_TRUE(WelcomeFlow::isProbe(9));
    // A module missing from the build is never enabled, even when not switched off.
    EXPECT_EQ(WelcomeFlow::enabledModules({HubModule::Notes, HubModule::Focus}, {HubModule::Focus, HubModule::Media}),
              (HubModuleSet {HubModule::Notes}));
}

} // namespace
