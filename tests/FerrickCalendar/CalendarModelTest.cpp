/*
 * Checks the calendar's small value types: how event lines, times and undo sentences read, which
 * event comes next, how identifiers turn into links, and how preferences are saved. Formatting and
 * links depend only on their input, so those cases are plain comparisons. The preferences write
 * straight through to an in-memory store, where an absent key stands for nothing chosen, nothing
 * hidden or a switch that is off.
 */
#include "CalendarTestDoubles.h"
#include "FerrickCalendar/CalendarEventFormatter.h"
#include "FerrickCalendar/CalendarPreferences.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {
namespace {

using test::at;
using test::event;

TEST(CalendarEventFormatterTest, LinesUseTheTwentyFourHourClockInTheFormattersZone)
{
    const CalendarEventFormatter formatter(test::testZone());
    EXPECT_EQ(formatter.eventLine(event(QStringLiteral("Standup"), at(8), at(9))), QStringLiteral("08:00  Standup"));
    EXPECT_EQ(formatter.timecode(at(0, 30)), QStringLiteral("00:30"));
    CalendarEvent offsite = event(QStringLiteral("Offsite"), at(0), at(23, 59));
    offsite.isAllDay = true;
    EXPECT_EQ(formatter.eventLine(offsite), QStringLiteral("all-day  Offsite"));
    // An empty title still leaves the two separating spaces after the time.
    EXPECT_EQ(formatter.eventLine(event(QString(), at(17, 30), at(18))), QStringLiteral("17:30  "));
    // The same instant reads 08:00 in the test zone and 10:00 at UTC+3, so the zone given to the
    // formatter decides, not the machine's.
    EXPECT_EQ(CalendarEventFormatter(QTimeZone(3 * 3600)).timecode(at(8)), QStringLiteral("10:00"));
}

TEST(CalendarEventFormatterTest, NextEventIsTheEarliestNotYetEnded)
{
    const QList<CalendarEvent> events{event(QStringLiteral("A"), at(9), at(10)), event(QStringLiteral("B"), at(11), at(12))};
    // An event that is under way still counts as next. Its end does not: at 10:00 sharp "A" is
    // over and "B" is chosen.
    EXPECT_EQ(CalendarEventFormatter::nextEventIndex(events, at(9, 30)), 0);
    EXPECT_EQ(CalendarEventFormatter::nextEventIndex(events, at(10)), 1);
    EXPECT_EQ(CalendarEventFormatter::nextEventIndex(events, at(12)), std::nullopt);
    EXPECT_EQ(CalendarEventFormatter::nextEventIndex({}, at(12)), std::nullopt);
    const QList<CalendarEvent> tie{event(QStringLiteral("A"), at(11), at(12)), event(QStringLiteral("B"), at(11), at(13))};
    // With equal starts the earlier place in the list wins, even though the ends differ.
    EXPECT_EQ(CalendarEventFormatter::nextEventIndex(tie, at(10)), 0);
}

TEST(CalendarEventLinkTest, IdentifierRoundTripsAndBuildsTheCalendarLink)
{
    // The calendar part contains a slash, which also separates the parts, so encoding must escape
    // it or decoding would split in the wrong place.
    const CalendarEventIdentifier id{QStringLiteral("cal/1"), QStringLiteral("ev 1@x"), QStringLiteral("20260310T090000Z")};
    EXPECT_EQ(CalendarEventIdentifier::decode(id.encoded()), id);
    EXPECT_EQ(CalendarEventIdentifier::decode(QStringLiteral("only-one-part")), std::nullopt);

    CalendarEvent e = event(QStringLiteral("Standup"), at(9), at(10), QStringLiteral("cal/1"), id.encoded());
    EXPECT_EQ(CalendarEventLinkBuilder::eventURL(e),
              QStringLiteral("calendar:///?source-uid=cal%2F1&comp-uid=ev%201%40x&comp-rid=20260310T090000Z"));
    // An empty third part leaves `comp-rid` out of the link altogether.
    e.identifier = CalendarEventIdentifier{QStringLiteral("c"), QStringLiteral("e"), {}}.encoded();
    EXPECT_EQ(CalendarEventLinkBuilder::eventURL(e), QStringLiteral("calendar:///?source-uid=c&comp-uid=e"));
    e.identifier.reset();
    EXPECT_EQ(CalendarEventLinkBuilder::eventURL(e), std::nullopt);
    // An empty identifier must give no link, just like a missing one.
    e.identifier = QString();
    EXPECT_EQ(CalendarEventLinkBuilder::eventURL(e), std::nullopt);
}

TEST(CalendarPreferencesTest, HiddenSetReadsOnlyTextArraysAndRemovesTheKeyWhenEmpty)
{
    platform::MemoryDefaultsStore mixed;
    // One number among the texts makes the whole list unreadable; "a" is not kept on its own.
    mixed.setValue(CalendarVisibilityPreference::key, QVariantList{QStringLiteral("a"), qint64(1)});
    EXPECT_TRUE(CalendarVisibilityPreference(mixed).hiddenCalendarIdentifiers().isEmpty());
    EXPECT_TRUE(mixed.contains(CalendarVisibilityPreference::key)); // left until the next write

    platform::MemoryDefaultsStore defaults;
    CalendarVisibilityPreference preference(defaults);
    int told = 0;
    const auto subscription = preference.observe([&] { ++told; });
    preference.insert(QStringLiteral("A"));
    EXPECT_EQ(defaults.stringArrayValue(CalendarVisibilityPreference::key), QStringList{QStringLiteral("A")});
    preference.insert(QStringLiteral("A")); // in place: always told
    EXPECT_EQ(told, 2);
    // Assigning the whole set tells observers only if it differs, so the count stays at 2, whereas
    // `insert` tells them even when nothing changed.
    preference.setHiddenCalendarIdentifiers({QStringLiteral("A")});
    EXPECT_EQ(told, 2);
    // Taking out the last identifier removes the key instead of saving an empty list.
    preference.remove(QStringLiteral("A"));
    EXPECT_FALSE(defaults.contains(CalendarVisibilityPreference::key));
    EXPECT_EQ(CalendarVisibilityPreference(defaults).hiddenCalendarIdentifiers(), QSet<QString>{});
}

TEST(CalendarPreferencesTest, SelectedCalendarWritesThroughAndTellsOnlyChanges)
{
    platform::MemoryDefaultsStore defaults;
    defaults.setValue(QStringLiteral("other"), true);
    // Building a preference over a store without its key must not write one, nor touch other keys.
    CalendarWritePreference empty(defaults);
    EXPECT_FALSE(defaults.contains(CalendarWritePreference::key));
    EXPECT_TRUE(defaults.contains(QStringLiteral("other")));

    defaults.setValue(CalendarWritePreference::key, QStringLiteral("work"));
    CalendarWritePreference preference(defaults);
    EXPECT_EQ(preference.selectedCalendarIdentifier(), QStringLiteral("work"));
    int told = 0;
    const auto subscription = preference.observe([&] { ++told; });
    // Choosing the calendar already chosen tells nobody; clearing the choice is a change and also
    // removes the key.
    preference.setSelectedCalendarIdentifier(QStringLiteral("work"));
    EXPECT_EQ(told, 0);
    preference.setSelectedCalendarIdentifier(std::nullopt);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(defaults.contains(CalendarWritePreference::key));
}

struct UndoRow {
    const char *name;
    double offset;
    const char *ending;
};

class UndoSentenceTest : public testing::TestWithParam<UndoRow>
{
};

TEST_P(UndoSentenceTest, SaysTheAmountInMinutesOrWholeHours)
{
    // Both times are 0, so the sentence can depend only on the title and the offset.
    const CalendarWriteUndo undo{QStringLiteral("id"), QStringLiteral("Standup"), 0, 0, GetParam().offset};
    EXPECT_EQ(undo.description(), QStringLiteral("Moved \u201CStandup\u201D ") + QString::fromUtf8(GetParam().ending));
}

// The size is rounded to the nearest minute, halves up, and the sign only picks the direction: -30
// s gives "1 minute earlier", 29 s gives 0 minutes, and zero counts as later. Hours are used only
// when they come out whole, so 10800 s is "3 hours" but 5400 s stays "90 minutes" and 3660 s "61
// minutes".
INSTANTIATE_TEST_SUITE_P(Offsets, UndoSentenceTest,
                         testing::Values(UndoRow{"quarterEarlier", -900, "15 minutes earlier"},
                                         UndoRow{"quarterLater", 900, "15 minutes later"},
                                         UndoRow{"oneHour", 3600, "1 hour later"},
                                         UndoRow{"twoHoursEarlier", -7200, "2 hours earlier"},
                                         UndoRow{"ninetyMinutes", 5400, "90 minutes later"},
                                         UndoRow{"oneMinute", 60, "1 minute later"},
                                         UndoRow{"zero", 0, "0 minutes later"},
                                         UndoRow{"halfMinuteRoundsUp", -30, "1 minute earlier"},
                                         UndoRow{"underHalfRoundsDown", 29, "0 minutes later"},
                                         UndoRow{"threeHours", 10800, "3 hours later"},
                                         UndoRow{"sixtyOneMinutes", 3660, "61 minutes later"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CalendarSwitchPreferenceTest, ChangeWritesTellsAndCallsBackOnce)
{
    platform::MemoryDefaultsStore defaults;
    CalendarSwitchPreference preference(defaults, CalendarSwitchPreference::meetingIndicatorKey);
    EXPECT_FALSE(preference.isEnabled());
    int callbacks = 0;
    preference.onChange = [&] { ++callbacks; };
    preference.setEnabled(true);
    // The switch is already on, so this call changes nothing and must not call back again.
    preference.setEnabled(true);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(defaults.boolValue(CalendarSwitchPreference::meetingIndicatorKey), true);
    // A new object over the same store proves that the switch was saved and not just remembered.
    EXPECT_TRUE(CalendarSwitchPreference(defaults, CalendarSwitchPreference::meetingIndicatorKey).isEnabled());
}

} // namespace
} // namespace ferrick::calendar
