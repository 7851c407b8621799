/*
 * Feeds one policy hand-picked times through no hover, a first hover and a second, checking that
 * the wait is measured from the start of the current hover.
 */
#include "FerrickShelf/SpringLoadPolicy.h"

#include <gtest/gtest.h>

using ferrick::shelf::SpringLoadPolicy;

TEST(SpringLoadPolicyTest, ExpandsOnlyOnceAHoverHasLastedTheThreshold)
{
    SpringLoadPolicy policy(0.5);
    EXPECT_FALSE(policy.shouldExpand(100.0)) << "no hover began";

    policy.hoverBegan(10.0);
    EXPECT_FALSE(policy.shouldExpand(10.0));
    EXPECT_FALSE(policy.shouldExpand(10.499));
    // 10.5 minus 10.0 is exactly 0.5 in binary, so no tolerance is needed.
    EXPECT_TRUE(policy.shouldExpand(10.5)) << "exactly the threshold counts";
    EXPECT_TRUE(policy.shouldExpand(60.0));

    policy.hoverEnded();
    EXPECT_FALSE(policy.shouldExpand(60.0));

    policy.hoverBegan(70.0);
    EXPECT_FALSE(policy.shouldExpand(70.2)) << "a new hover starts its own wait";
    EXPECT_TRUE(policy.shouldExpand(70.5));
}
