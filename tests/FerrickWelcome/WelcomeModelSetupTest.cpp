/*
 * Checks which speech model the welcome offers for download. offeredModel() takes an optional test
 * of what a build can serve, picks the first offered model that passes it, and falls back to the
 * first offered one when none does.
 */
#include "FerrickWelcome/WelcomeModelSetup.h"

#include <gtest/gtest.h>

#include <set>

using namespace ferrick;
using namespace ferrick::stt;
using ferrick::welcome::WelcomeModelSetup;

namespace {

struct OfferedCase {
    // A missing set and an empty set are different cases: the first passes no function at all, the
    // second a function that refuses every model.
    const char *name;
    /// What the test build serves itself; none: a live build (no test).
    std::optional<std::set<TranscriptionModelID>> served;
    TranscriptionModelID offered;
};

class WelcomeOfferedModel : public ::testing::TestWithParam<OfferedCase>
{
};

TEST_P(WelcomeOfferedModel, IsTheFirstOfferedModelATestBuildServes)
{
    const OfferedCase &c = GetParam();
    std::function<bool(const TranscriptionModelID &)> served;
    // The lambda owns a copy of the set; without a set `served` stays an empty std::function.
    if (c.served)
        served = [set = *c.served](const TranscriptionModelID &id) { return set.count(id) != 0; };
    const auto offered = WelcomeModelSetup::offeredModel(served);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->id, c.offered);
}

const TranscriptionModelID parakeet {ParakeetModelID::Tdt06bV3};
const TranscriptionModelID turbo {WhisperModelID::LargeV3Turbo};
const TranscriptionModelID tiny {WhisperModelID::Tiny};

// Parakeet wins when both are served, so the order of the offer decides. Tiny is served but not
// offered, so the result falls back to Parakeet.
INSTANTIATE_TEST_SUITE_P(
    Builds, WelcomeOfferedModel,
    ::testing::Values(OfferedCase {"LiveBuild", std::nullopt, parakeet},
                      OfferedCase {"ServesNothing", std::set<TranscriptionModelID> {}, parakeet},
                      OfferedCase {"ServesTheSecondOffered", std::set {turbo}, turbo},
                      OfferedCase {"ServesBoth", std::set {turbo, parakeet}, parakeet},
                      OfferedCase {"ServesOnlyARetiredModel", std::set {tiny}, parakeet}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
