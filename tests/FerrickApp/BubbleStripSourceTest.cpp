// The bubble strip's source as the shell builds it: every call takes one
// snapshot of the application through the strip feed; once the application is
// gone nothing runs, nothing reads and everything may show.
#include "FerrickApp/bubble/BubbleFeature.h"

#include <gtest/gtest.h>

using namespace ferrick;
using hub::StripModule;

namespace {

const hub::HubModuleSet everyModule{hub::HubModule::Dictation, hub::HubModule::Focus, hub::HubModule::Media,
                                    hub::HubModule::Clipboard};

} // namespace

TEST(BubbleStripSource, EachCallTakesOneSnapshotAndReadsAllFiveCellsFromIt)
{
    hub::BubbleStripFeed::Inputs state;
    state.dictation = hub::BubbleStripFeed::DictationStatus::Transcribing;
    int snapshots = 0;
    const hub::StripSource source = app::BubbleFeature::stripSource(
        everyModule, [] { return hub::HubModuleSet{hub::HubModule::Media}; },
        [&]() -> std::optional<hub::BubbleStripFeed::Inputs> {
            ++snapshots;
            return state;
        });

    EXPECT_EQ(source.running(), std::set<StripModule>{StripModule::Dictation});
    EXPECT_EQ(snapshots, 1);
    const auto readings = source.readings();
    EXPECT_EQ(snapshots, 2);
    EXPECT_EQ(readings, hub::BubbleStripFeed::readings(state));
    EXPECT_EQ(readings.at(StripModule::Dictation).caption, QStringLiteral("…"));

    // The next call sees the application as it is then.
    state.dictation = hub::BubbleStripFeed::DictationStatus::Failed;
    EXPECT_TRUE(source.running().empty());
    EXPECT_EQ(source.readings().at(StripModule::Dictation).caption, QStringLiteral("Voice"));

    EXPECT_FALSE(source.isAvailable(StripModule::Media)) << "switched off";
    EXPECT_TRUE(source.isAvailable(StripModule::Clipboard));
    EXPECT_TRUE(source.isAvailable(StripModule::System));
}

TEST(BubbleStripSource, WithTheApplicationGoneNothingRunsNothingReadsAndEveryModuleMayShow)
{
    const hub::StripSource source = app::BubbleFeature::stripSource(
        everyModule, [] { return hub::HubModuleSet{}; },
        []() -> std::optional<hub::BubbleStripFeed::Inputs> { return std::nullopt; });
    EXPECT_TRUE(source.running().empty());
    EXPECT_TRUE(source.readings().empty());
    for (const StripModule module : {StripModule::Dictation, StripModule::Focus, StripModule::Media,
                                     StripModule::Clipboard, StripModule::System})
        EXPECT_TRUE(source.isAvailable(module));
}
