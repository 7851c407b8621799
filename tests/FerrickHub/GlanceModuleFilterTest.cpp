/*
 * Checks two parts of the glance. The filter takes a full glance state and a set of switched-off
 * modules and returns a copy without those modules' lines, so the tests compare its result with
 * the untouched input. The tap action holds one pending callback under the text it was offered
 * with, and a later offer replaces it.
 */
#include "FerrickHub/GlanceModuleFilter.h"
#include "FerrickHub/GlanceTapAction.h"

#include <gtest/gtest.h>

namespace ferrick::hub {
namespace {

// Fills every line the tests look at, each timestamp with a different value, so a field cleared by
// mistake shows up as a difference.
core::GlanceState everyLine()
{
    core::GlanceState s;
    s.recordingLine = "rec";
    s.fileTranscriptionLine = "file";
    s.meetingLine = "meeting";
    s.pomodoroLine = "timer";
    s.mediaLine = "song";
    s.mediaSetAt = 1;
    s.layoutLine = "EN";
    s.layoutSetAt = 2;
    s.audioLine = "speakers";
    s.audioSetAt = 3;
    s.isExpanded = true;
    return s;
}

TEST(GlanceModuleFilterTest, ClearsOnlyTheLinesOfSwitchedOffModules)
{
    const core::GlanceState all = everyLine();
    EXPECT_EQ(GlanceModuleFilter::filtered(all, {}), all);
    EXPECT_EQ(GlanceModuleFilter::filtered(all, {HubModule::Notes, HubModule::Clipboard, HubModule::Shelf,
                                                 HubModule::Previews}),
              all);

    const core::GlanceState focusOff = GlanceModuleFilter::filtered(all, {HubModule::Focus});
    EXPECT_FALSE(focusOff.meetingLine);
    EXPECT_FALSE(focusOff.pomodoroLine);
    EXPECT_EQ(focusOff.recordingLine, all.recordingLine);

    // The timestamp must go together with its line, or an empty line would still carry a time.
    const core::GlanceState keyboardOff = GlanceModuleFilter::filtered(all, {HubModule::Keyboard});
    EXPECT_FALSE(keyboardOff.layoutLine);
    EXPECT_FALSE(keyboardOff.layoutSetAt);
    EXPECT_EQ(keyboardOff.mediaLine, all.mediaLine);
    EXPECT_EQ(keyboardOff.audioLine, all.audioLine);

    const core::GlanceState most = GlanceModuleFilter::filtered(
        all, {HubModule::Dictation, HubModule::Media, HubModule::Audio});
    EXPECT_FALSE(most.recordingLine || most.fileTranscriptionLine || most.mediaLine || most.mediaSetAt
                 || most.audioLine || most.audioSetAt);
    EXPECT_TRUE(most.isExpanded);
}

// The tap on "First" fails and must leave "Second" pending. The second tap on "Second" fails
// because the first one used it up.
TEST(GlanceTapActionTest, OnlyTheLatestGlanceRunsAndOnlyOnce)
{
    GlanceTapAction tap;
    int first = 0, second = 0;
    tap.offer("First", [&] { ++first; });
    tap.offer("Second", [&] { ++second; });
    EXPECT_FALSE(tap.handleTap("First"));
    EXPECT_TRUE(tap.handleTap("Second"));
    EXPECT_FALSE(tap.handleTap("Second"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(tap.hasPending());
}

} // namespace
} // namespace ferrick::hub
