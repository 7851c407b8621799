/*
 * Pins down how a meeting link is found in an event, which meeting the indicator shows at a given
 * moment, and how that is put into words. Link detection is tested from a table of texts. The
 * indicator tests pass a list of events and a moment, so no clock or timer is involved, and they
 * ask both for the current meeting and for the next moment at which the display would change. The
 * formatter tests build indicators by hand to reach titles and times that are awkward to set up
 * otherwise.
 */
#include "CalendarTestDoubles.h"
#include "FerrickCalendar/MeetingIndicator.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

using test::at;
using test::meeting;

// One case of the link table. Location and notes are separate because a known service in the
// location beats one in the notes.
struct LinkRow {
    const char *name;
    const char *location;
    const char *notes;
    const char *found; // "" for none
};

class MeetingLinkTest : public testing::TestWithParam<LinkRow>
{
};

TEST_P(MeetingLinkTest, FindsTheFirstKnownServiceLocationFirst)
{
    // An empty text in the table is passed on as an absent value, not as an empty string. The
    // result is folded back the same way, so "" also stands for no link found.
    auto text = [](const char *t) { return *t ? std::optional(QString::fromUtf8(t)) : std::nullopt; };
    const auto found = MeetingLinkDetector::meetingURL(text(GetParam().location), text(GetParam().notes));
    EXPECT_EQ(found.value_or(QString()), QString::fromUtf8(GetParam().found));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MeetingLinkTest,
    testing::Values(
        LinkRow{"addressThenNotesLink", "1 Main Street", "Zoom: https://acme.zoom.us/j/987?pwd=x.", "https://acme.zoom.us/j/987?pwd=x"},
        LinkRow{"unknownLocationLinkLosesToNotes", "https://example.com/room", "https://meet.google.com/abc-defg-hij",
                "https://meet.google.com/abc-defg-hij"},
        LinkRow{"locationWinsOverNotes", "https://meet.google.com/aaa", "https://zoom.us/j/1", "https://meet.google.com/aaa"},
        LinkRow{"capitalHost", "HTTPS://MEET.GOOGLE.COM/abc", "", "HTTPS://MEET.GOOGLE.COM/abc"},
        LinkRow{"bareWwwHost", "", "dial in at www.webex.com/meet/x", "http://www.webex.com/meet/x"},
        LinkRow{"lookalikeHost", "", "https://notzoom.us/j/1 https://zoom.us.evil.com/j/2", ""},
        LinkRow{"otherSchemeIgnored", "", "msteams://teams.microsoft.com/l/meetup-join/1 zoommtg://zoom.us/join?confno=1", ""},
        LinkRow{"schemelessHostAndPath", "zoom.us/j/123", "", "http://zoom.us/j/123"},
        LinkRow{"schemelessEndsASentence", "", "Join at meet.google.com/abc-defg-hij.", "http://meet.google.com/abc-defg-hij"},
        LinkRow{"schemelessSubdomainAfterLabel", "Room:acme.zoom.us/j/9?pwd=x", "", "http://acme.zoom.us/j/9?pwd=x"},
        LinkRow{"schemelessLocationWinsOverNotes", "teams.microsoft.com/l/meetup-join/1", "https://zoom.us/j/1",
                "http://teams.microsoft.com/l/meetup-join/1"},
        LinkRow{"schemelessLookalikes", "notzoom.us/j/1 zoom.us.evil.com/j/2 zoom.usa/j/3", "", ""},
        LinkRow{"mailAddressIsNoLink", "host@zoom.us", "", ""},
        LinkRow{"nothing", "", "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MeetingIndicatorTest, WindowOpensFifteenMinutesAheadAndLastsToTheEnd)
{
    const QList<CalendarEvent> events{meeting(QStringLiteral("Standup"), at(10), at(10, 30))};
    EXPECT_FALSE(MeetingIndicator::current(events, at(9, 44, 59)));
    // The window opens 900 seconds ahead: 10:00 less 15 minutes is 9:45.
    EXPECT_EQ(MeetingIndicator::nextChange(events, at(9, 44, 59)), at(9, 45));
    const auto ahead = MeetingIndicator::current(events, at(9, 45));
    ASSERT_TRUE(ahead);
    EXPECT_EQ(MeetingGlanceFormatter::pill(*ahead), QStringLiteral("\u25CF Standup \u00B7 in 15 min"));
    EXPECT_EQ(MeetingGlanceFormatter::pill(*MeetingIndicator::current(events, at(10))), QStringLiteral("\u25CF Standup \u00B7 now"));
    // The end itself still belongs to the window, unlike in call mode, so the change falls one
    // second later, at 10:30:01.
    EXPECT_TRUE(MeetingIndicator::current(events, at(10, 30)));
    EXPECT_FALSE(MeetingIndicator::current(events, at(10, 30, 1)));
    // The minute count drops at whole minutes before the start.
    EXPECT_EQ(MeetingIndicator::nextChange(events, at(9, 48, 30)), at(9, 49));
    EXPECT_EQ(MeetingIndicator::nextChange(events, at(9, 59, 30)), at(10));
    EXPECT_EQ(MeetingIndicator::nextChange(events, at(10, 10)), at(10, 30, 1));
}

TEST(MeetingIndicatorTest, PrefersTheUpcomingThenTheLatestStartedThenTheOrderingKey)
{
    const CalendarEvent running = meeting(QStringLiteral("Running"), at(10), at(11), QStringLiteral("r"));
    const CalendarEvent upcoming = meeting(QStringLiteral("Upcoming"), at(10, 30), at(11), QStringLiteral("u"));
    // At 10:20 both qualify, one running and one 10 minutes away; the one still to come wins,
    // although it is second in the list.
    EXPECT_EQ(MeetingIndicator::current({running, upcoming}, at(10, 20))->event.title, QStringLiteral("Upcoming"));
    EXPECT_EQ(MeetingGlanceFormatter::menuBarDescription(*MeetingIndicator::current({running, upcoming}, at(10, 20))),
              QStringLiteral("Meeting in 10 min: Upcoming"));
    const CalendarEvent early = meeting(QStringLiteral("Early"), at(9), at(12), QStringLiteral("e"));
    const CalendarEvent late = meeting(QStringLiteral("Late"), at(9, 30), at(12), QStringLiteral("l"));
    EXPECT_EQ(MeetingIndicator::current({late, early}, at(10))->event.title, QStringLiteral("Late"));
    CalendarEvent noId = meeting(QStringLiteral("NoId"), at(9, 30), at(12));
    noId.identifier.reset();
    // Both began at 9:30, so the ordering key decides, and the event without an identifier comes
    // ahead of the one with "l". It is second in the list, so position does not explain the
    // result.
    EXPECT_EQ(MeetingIndicator::current({late, noId}, at(10))->event.title, QStringLiteral("NoId"));
}

TEST(MeetingIndicatorTest, AllDayAndUnlinkedEventsAreNeverMeetings)
{
    // This one does carry a link, so the all-day flag alone must rule it out; the lunch is ruled
    // out by having no link.
    CalendarEvent allDay = meeting(QStringLiteral("Offsite"), at(0), at(23));
    allDay.isAllDay = true;
    CalendarEvent plain = test::event(QStringLiteral("Lunch"), at(12), at(13));
    EXPECT_FALSE(MeetingIndicator::current({allDay, plain}, at(12)));
    EXPECT_FALSE(MeetingIndicator::nextChange({allDay, plain}, at(8)));
}

TEST(MeetingGlanceFormatterTest, PillIsCutToFortyCharactersAndNamesUntitledMeetings)
{
    CalendarEvent longTitle = meeting(QString(60, QLatin1Char('x')), at(10), at(11));
    const MeetingIndicator indicator{longTitle, MeetingIndicator::StartsIn{11 * 60 + 30}};
    const QString pill = MeetingGlanceFormatter::pill(indicator);
    // The title gives way, not the time: the dot and its space take 2 characters, the ellipsis 1
    // and the ending 12, which leaves 25 of the 60 letters.
    EXPECT_EQ(pill.size(), 40);
    EXPECT_TRUE(pill.endsWith(QStringLiteral("\u2026 \u00B7 in 12 min")));
    // A title of nothing but spaces counts as untitled and is replaced in the pill, while the menu
    // bar text drops the title part altogether.
    const MeetingIndicator blank{meeting(QStringLiteral("  "), at(10), at(11)), MeetingIndicator::InProgress{}};
    EXPECT_EQ(MeetingGlanceFormatter::pill(blank), QStringLiteral("\u25CF Meeting \u00B7 now"));
    EXPECT_EQ(MeetingGlanceFormatter::menuBarDescription(blank), QStringLiteral("Meeting now"));
    // Rounding up keeps a meeting that has not begun from reading as 0 minutes: 0.4 seconds still
    // shows 1.
    const MeetingIndicator soon{meeting(QStringLiteral("S"), at(10), at(11)), MeetingIndicator::StartsIn{0.4}};
    EXPECT_EQ(MeetingGlanceFormatter::pill(soon), QStringLiteral("\u25CF S \u00B7 in 1 min"));
}

} // namespace
} // namespace ferrick::calendar
