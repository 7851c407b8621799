/*
 * Checks how pomodoro, media and dictation inputs turn into strip readings, each a ring progress,
 * a caption, a tint and a spoken text. Small builders make the inputs, readings() and running()
 * are called on them directly, and a table feeds extreme numbers through the same path. The last
 * test calls the duration formatters alone, so a wrong caption can be told from a wrong ring. No
 * state is shared between tests.
 */
#include "FerrickHub/BubbleStripFeed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrick::hub {
namespace {

using namespace BubbleStripFeed;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The work length is 1500 s and the cycle holds 300 and 900 s, so a ShortRest ring is measured
// against 300 rather than 1500.
Inputs runningFocus(double remaining, PomodoroSegment segment = PomodoroSegment::Work,
                    PomodoroPhase phase = PomodoroPhase::Running)
{
    Inputs in;
    in.pomodoro = Pomodoro{phase, segment, 1500, PomodoroCycle{300, 900}};
    in.pomodoroRemaining = remaining;
    return in;
}

Inputs playing(double elapsed, double duration, QString artist = "Artist")
{
    Inputs in;
    in.media = Media{true, elapsed, duration, "Song", std::move(artist)};
    return in;
}

TEST(BubbleStripFeedTest, FocusReadings)
{
    const auto idle = readings({}).at(StripModule::Focus);
    EXPECT_EQ(idle, (StripReading{0, "25:00", StripTint::Text, "Focus, a session of 25 minutes"}));
    EXPECT_TRUE(running({}).empty());

    // Progress is the share still left, not the share done: 900 / 1500 = 0.6.
    const auto work = readings(runningFocus(900)).at(StripModule::Focus);
    EXPECT_EQ(work, (StripReading{0.6, "15:00", StripTint::Accent, "Focus, 15 minutes 0 seconds left"}));

    const auto paused = readings(runningFocus(30, PomodoroSegment::ShortRest, PomodoroPhase::Paused));
    EXPECT_DOUBLE_EQ(paused.at(StripModule::Focus).progress, 0.1);
    EXPECT_EQ(paused.at(StripModule::Focus).spoken, "Break, paused, 30 seconds left");
    // A paused pomodoro still counts as running, unlike paused media, which drops out of the set.
    EXPECT_EQ(running(runningFocus(30, PomodoroSegment::ShortRest, PomodoroPhase::Paused)),
              std::set<StripModule>{StripModule::Focus});
}

TEST(BubbleStripFeedTest, MediaAndDictationReadings)
{
    // A zero duration must not be divided by: the ring stays at 0 while the caption still shows
    // the elapsed 42 s. The empty artist leaves only the title in the spoken text.
    const auto zeroLength = readings(playing(42, 0, "")).at(StripModule::Media);
    EXPECT_EQ(zeroLength, (StripReading{0, "0:42", StripTint::Text, "Media, playing Song"}));
    Inputs paused = playing(10, 100);
    paused.media->isPlaying = false;
    EXPECT_EQ(readings(paused).at(StripModule::Media).spoken, "Media, nothing is playing");
    EXPECT_TRUE(running(paused).empty());

    Inputs failed;
    failed.dictation = DictationStatus::Failed;
    EXPECT_EQ(readings(failed).at(StripModule::Dictation).caption, "Voice");
    failed.dictation = DictationStatus::Transcribing;
    EXPECT_EQ(running(failed), std::set<StripModule>{StripModule::Dictation});
}

// The name becomes part of the generated test's name, so it must be unique and made of letters,
// digits or underscores.
struct BoundRow {
    const char *name;
    Inputs inputs;
    StripModule module;
    double progress;
    const char *caption;
};

class BubbleStripFeedBoundsTest : public ::testing::TestWithParam<BoundRow>
{
};

TEST_P(BubbleStripFeedBoundsTest, RingAndCaptionStayInRange)
{
    const StripReading reading = readings(GetParam().inputs).at(GetParam().module);
    EXPECT_DOUBLE_EQ(reading.progress, GetParam().progress);
    EXPECT_EQ(reading.caption, GetParam().caption);
}

// Only the ring is clamped to the length: 2000 s of 1500 gives progress 1, yet the caption reads
// 33:20. NaN and negative times count as zero, and a huge finite time stops at 99999:59.
INSTANTIATE_TEST_SUITE_P(
    Table, BubbleStripFeedBoundsTest,
    ::testing::Values(
        BoundRow{"FocusRemainingAboveLengthIsFull", runningFocus(2000), StripModule::Focus, 1, "33:20"},
        BoundRow{"FocusNegativeRemainingIsEmpty", runningFocus(-5), StripModule::Focus, 0, "0:00"},
        BoundRow{"FocusNaNRemainingIsEmpty", runningFocus(nan), StripModule::Focus, 0, "0:00"},
        BoundRow{"FocusHugeRemainingIsCapped", runningFocus(1e300), StripModule::Focus, 1, "99999:59"},
        BoundRow{"MediaNegativeElapsedIsEmpty", playing(-30, 200), StripModule::Media, 0, "0:00"},
        BoundRow{"MediaPastTheEndIsFull", playing(250, 200), StripModule::Media, 1, "4:10"},
        BoundRow{"MediaNaNElapsedIsEmpty", playing(nan, 200), StripModule::Media, 0, "0:00"},
        BoundRow{"MediaNaNDurationIsEmpty", playing(30, nan), StripModule::Media, 0, "0:30"},
        BoundRow{"MediaInfiniteDurationIsEmpty", playing(30, inf), StripModule::Media, 0, "0:30"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BubbleStripFeedTest, DurationTexts)
{
    EXPECT_EQ(clock(4503), "75:03");
    // Fractions are cut off, not rounded, so 59.9 never shows as 1:00.
    EXPECT_EQ(clock(59.9), "0:59");
    EXPECT_EQ(clock(-inf), "0:00");
    EXPECT_EQ(spoken(61), "1 minute 1 second");
    EXPECT_EQ(spoken(120), "2 minutes 0 seconds");
    EXPECT_EQ(spoken(1), "1 second");
    EXPECT_EQ(spoken(nan), "0 seconds");
    // Infinity reads as zero, whereas a huge finite value is capped.
    EXPECT_EQ(spoken(inf), "0 seconds");
    // Minutes are rounded: 90 / 60 = 1.5 gives 2.
    EXPECT_EQ(minutes(90), "2 minutes");
    EXPECT_EQ(minutes(60), "1 minute");
    EXPECT_EQ(minutes(nan), "0 minutes");
    // The cap of 99999:59 is 5999999 s, which rounds up to 100000 minutes.
    EXPECT_EQ(minutes(1e300), "100000 minutes");
}

} // namespace
} // namespace ferrick::hub
