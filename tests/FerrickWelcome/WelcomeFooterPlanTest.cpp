/*
 * Checks the footer of the welcome: its back, skip and main buttons, the progress text and the
 * step each button leads to. A plan is built from a road and a current step, and all its answers
 * follow from these two, so the table can state a whole footer per case. The labels name the
 * neighbouring pages of the road and change when a module drops a page.
 */
#include "FerrickWelcome/WelcomeFooterPlan.h"

#include <gtest/gtest.h>

using namespace ferrick::welcome;

namespace {

const std::vector<int> fullRoad {0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<int> shortRoad {0, 3, 4, 5, 6, 10, 12};

// `skip` is nullopt when the button is not shown; `skipSpoken` is then left empty and not
// compared.
struct FooterCase {
    const char *name;
    std::vector<int> road;
    int step;
    bool showsBack;
    QString back;
    QString dots;
    std::optional<QString> skip;
    QString skipSpoken;
    QString primary;
    QString primarySpoken;
};

class WelcomeFooter : public testing::TestWithParam<FooterCase>
{
};

TEST_P(WelcomeFooter, ShowsTheRightControls)
{
    const auto &c = GetParam();
    const WelcomeFooterPlan plan {c.road, c.step};
    EXPECT_EQ(plan.showsBack(), c.showsBack);
    EXPECT_EQ(plan.backAccessibilityLabel(), c.back);
    EXPECT_EQ(plan.dotsAccessibilityLabel(), c.dots);
    EXPECT_EQ(plan.skipTitle(), c.skip);
    // The last page has no skip button, so its spoken label is left out of the comparison.
    if (c.skip)
        EXPECT_EQ(plan.skipAccessibilityLabel(), c.skipSpoken);
    EXPECT_EQ(plan.primaryTitle(), c.primary);
    EXPECT_EQ(plan.primaryAccessibilityLabel(), c.primarySpoken);
}

// Progress counts positions on the road and not step numbers: step 3 is second on the full road,
// so it reads "Step 2 of 11". Probe pages count among probes only: the short road has 5, 6 and 10,
// so step 6 reads "Try it 2 of 3". Step 8 is missing from the short road and is treated as its
// first page, without a back button, yet it keeps the skip text of a probe.
INSTANTIATE_TEST_SUITE_P(
    Footers, WelcomeFooter,
    testing::Values(
        FooterCase {"Intro", fullRoad, 0, false, "Back", "Step 1 of 11", QString("Skip setup"),
                    "Skip the rest of the welcome", "Continue", "Continue to Choose what's on"},
        FooterCase {"Modules", fullRoad, 3, true, "Back to the welcome", "Step 2 of 11", QString("Skip setup"),
                    "Skip the rest of the welcome", "Continue", "Continue to Set up"},
        FooterCase {"SetupBeforeHub", fullRoad, 4, true, "Back to Choose what's on", "Step 3 of 11",
                    QString("Skip setup"), "Skip the rest of the welcome", "Continue", "Continue to the hub probe"},
        FooterCase {"DictationOnShortRoad", shortRoad, 6, true, "Back to the hub probe", "Try it 2 of 3",
                    QString("Skip this one"), "Skip this probe", "Continue", "Continue to the notes probe"},
        FooterCase {"Also", fullRoad, 11, true, "Back to the notes probe", "Step 10 of 11", QString("Skip setup"),
                    "Skip the rest of the welcome", "Continue", "Continue to the last page"},
        FooterCase {"Done", fullRoad, 12, true, "Back to And also", "Step 11 of 11", std::nullopt, "", "Done",
                    "Done, finish the welcome"},
        FooterCase {"OffTheRoadCountsAsFirst", shortRoad, 8, false, "Back", "Step 1 of 7", QString("Skip this one"),
                    "Skip this probe", "Continue", "Continue to Choose what's on"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WelcomeFooterPlanSteps, NextAndPreviousWalkTheRoad)
{
    // On {0, 3, 4, 5, 6, 10, 12} the neighbours of 6 are 5 and 10, not 7.
    const WelcomeFooterPlan plan {shortRoad, 6};
    EXPECT_EQ(plan.nextStep(), 10);
    EXPECT_EQ(plan.previousStep(), 5);
    EXPECT_EQ(plan.tryProgress(), (WelcomeFooterPlan::TryProgress {2, 3}));
    // Both ends of the road give nullopt, and so does the probe progress of a page that is not a
    // probe, here step 4.
    EXPECT_EQ((WelcomeFooterPlan {shortRoad, 12}).nextStep(), std::nullopt);
    EXPECT_EQ((WelcomeFooterPlan {shortRoad, 0}).previousStep(), std::nullopt);
    EXPECT_EQ((WelcomeFooterPlan {shortRoad, 4}).tryProgress(), std::nullopt);
}

} // namespace
