/*
 * Checks when call mode pauses and resumes media around meetings, without real time or a real
 * player. The fixture hands the controller callbacks that read its own fields, so a test changes a
 * field and then refreshes the controller to let it notice. No timer runs: the delay the
 * controller asks for is stored in a field, and the test moves the clock itself. The fake player
 * counts commands, which shows that a pause or resume was sent once rather than repeated.
 */
#include "CalendarTestDoubles.h"
#include "FerrickCalendar/CallMode.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "FerrickMedia/CallModeMedia.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

using test::at;

class FakeMedia final : public media::CallModeMedia
{
public:
    bool playing = true;
    bool known = true;
    int pauses = 0;
    int plays = 0;
    bool isPlaying() const override { return playing; }
    bool playbackKnown() const override { return known; }
    void pause() override
    {
        ++pauses;
        playing = false;
    }
    void play() override
    {
        ++plays;
        playing = true;
    }
};

class CallModeTest : public testing::Test
{
protected:
    CallModeTest()
    {
        // Switched on before the controller exists, so this change cannot raise the reload and
        // access counters that a later test expects to be exactly 1.
        preference.setEnabled(true);
        controller = std::make_unique<CallModeController>(CallModeController::Inputs{
            preference, media, [this] { return events; }, [this] { return available; }, [this] { return dictating; },
            [this] { ++reloads; }, [this] { ++accessAsks; }, [this] { return now; },
            [this](std::optional<double> delay) { armed = delay; }});
    }
    void at_(double moment)
    {
        now = moment;
        controller->refresh();
    }

    platform::MemoryDefaultsStore defaults;
    CalendarSwitchPreference preference{defaults, CalendarSwitchPreference::callModeKey};
    std::shared_ptr<FakeMedia> media = std::make_shared<FakeMedia>();
    QList<CalendarEvent> events{test::meeting(QStringLiteral("Call"), at(10), at(10, 30))};
    bool available = true;
    bool dictating = false;
    int reloads = 0;
    int accessAsks = 0;
    double now = at(9);
    std::optional<double> armed;
    // Declared last and so destroyed first, while the preference, the clock and the other fields
    // its callbacks use are still alive.
    std::unique_ptr<CallModeController> controller;
};

TEST_F(CallModeTest, PausesAtTheStartAndResumesAtTheEndOnce)
{
    at_(at(9, 59, 30));
    EXPECT_EQ(armed, 30); // exactly at the start
    at_(at(10));
    EXPECT_EQ(media->pauses, 1);
    EXPECT_TRUE(controller->inCall());
    at_(at(10, 29));
    EXPECT_EQ(armed, 60);
    at_(at(10, 29, 30));
    EXPECT_EQ(armed, 30);
    EXPECT_EQ(media->pauses, 1);
    at_(at(10, 30)); // the end is not part of the call
    EXPECT_EQ(media->plays, 1);
    EXPECT_FALSE(controller->inCall());
}

TEST_F(CallModeTest, LeavesMediaThePersonStartedOrThatWasNotPlaying)
{
    at_(at(10));
    // Set directly rather than through play(), so the counter stays at 0 and any resume sent by
    // the controller would show.
    media->playing = true; // started again during the call
    at_(at(10, 30));
    EXPECT_EQ(media->plays, 0);

    media->playing = false;
    events = {test::meeting(QStringLiteral("Later"), at(11), at(11, 30))};
    at_(at(11));
    at_(at(11, 30));
    // Still 1 from the first call: media that was already stopped at 11:00 is neither paused nor,
    // at 11:30, started.
    EXPECT_EQ(media->pauses, 1);
    EXPECT_EQ(media->plays, 0);
}

TEST_F(CallModeTest, WaitsForAKnownPlaybackStateEveryFiveSeconds)
{
    // With the state unknown the controller must not guess, so it sends no pause and asks to be
    // woken 5 seconds later.
    media->known = false;
    at_(at(10));
    EXPECT_EQ(media->pauses, 0);
    EXPECT_EQ(armed, 5);
    media->known = true;
    at_(at(10, 0, 5));
    EXPECT_EQ(media->pauses, 1);
}

TEST_F(CallModeTest, BackToBackMeetingsKeepTheMediaPausedUntilTheLastEnds)
{
    events.append(test::meeting(QStringLiteral("Next"), at(10, 30), at(11), QStringLiteral("n")));
    at_(at(10));
    // One meeting ends at the very second the next begins. The start counts as in the call and the
    // end does not, so there is no gap in which to resume.
    at_(at(10, 30));
    EXPECT_EQ(media->plays, 0);
    at_(at(11));
    EXPECT_EQ(media->plays, 1);
}

TEST_F(CallModeTest, ADictationEndingMidCallHandsItsResumeToCallMode)
{
    // The dictation paused the music before the call.
    media->playing = false;
    at_(at(10));
    EXPECT_FALSE(controller->pausedByCallMode());
    // The question has a side effect: during a call the answer is no, and call mode takes over the
    // duty to resume, which the next line and the play at 10:30 show.
    EXPECT_FALSE(controller->dictationMayResume());
    EXPECT_TRUE(controller->pausedByCallMode());
    at_(at(10, 30));
    EXPECT_EQ(media->plays, 1);
    EXPECT_TRUE(controller->dictationMayResume()); // outside a call
}

TEST_F(CallModeTest, AResumeBlockedByARecordingIsRetried)
{
    at_(at(10));
    dictating = true;
    // The call is over but a dictation is running, so the resume stays owed and is tried again
    // after 5 seconds.
    at_(at(10, 30));
    EXPECT_EQ(media->plays, 0);
    EXPECT_EQ(armed, 5);
    dictating = false;
    at_(at(10, 30, 5));
    EXPECT_EQ(media->plays, 1);
}

TEST_F(CallModeTest, TurningOffDuringACallResumesAndStopsTheTimer)
{
    at_(at(10, 5));
    EXPECT_EQ(media->pauses, 1);
    preference.setEnabled(false);
    // The switch acts at once, without a refresh from the test.
    EXPECT_EQ(media->plays, 1);
    EXPECT_EQ(armed, std::nullopt);
    preference.setEnabled(true);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(accessAsks, 1);
    available = false; // the focus module switched off
    at_(at(10, 6));
    // A second resume needs a second pause, so switching back on in mid-call must have taken hold
    // of the media again.
    EXPECT_EQ(media->plays, 2);
}

TEST(CallModeRulesTest, MeetingsAreCallsFromStartUpToTheirEnd)
{
    CalendarEvent allDay = test::meeting(QStringLiteral("Offsite"), at(0), at(23));
    allDay.isAllDay = true;
    const CalendarEvent plain = test::event(QStringLiteral("Lunch"), at(10), at(11));
    const CalendarEvent call = test::meeting(QStringLiteral("Call"), at(10), at(10, 30));
    EXPECT_FALSE(CallMode::activeMeeting({allDay, plain}, at(10, 10)));
    EXPECT_TRUE(CallMode::activeMeeting({call}, at(10)));
    EXPECT_FALSE(CallMode::activeMeeting({call}, at(10, 30)));
    EXPECT_EQ(CallMode::nextBoundary({allDay, plain, call}, at(9)), at(10));
    // A boundary lies strictly after the given moment: asked at 10:00, the answer is the end at
    // 10:30 and not the start itself.
    EXPECT_EQ(CallMode::nextBoundary({call}, at(10)), at(10, 30));
    EXPECT_FALSE(CallMode::nextBoundary({call}, at(10, 30)));
}

} // namespace
} // namespace ferrick::calendar
