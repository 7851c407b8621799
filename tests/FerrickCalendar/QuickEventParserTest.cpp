/*
 * Checks how one typed line becomes an event title, start and length, or a reason why it cannot.
 * The parser is handed its date detector as a function, and the tests use that in two ways. The
 * live rows run the real detector at a fixed time, while the rule rows use a stub that reports a
 * chosen phrase, so the parser's own checks on a wrong or partial detection show up alone. The
 * clock-time reader and the detector are then tested directly.
 */
#include "CalendarTestDoubles.h"
#include "FerrickCalendar/QuickEventParser.h"

#include <gtest/gtest.h>

namespace ferrick::calendar {

// Start is in seconds since the epoch, hence the factor 1000 for Qt's milliseconds. The function
// stands outside the unnamed namespace because GoogleTest looks it up in the namespace of the
// printed type and would not find it in there.
void PrintTo(const QuickEventParse::Parsed &parsed, std::ostream *out)
{
    *out << "Parsed{" << parsed.title.toStdString() << ", "
         << QDateTime::fromMSecsSinceEpoch(qint64(parsed.start * 1000), test::testZone()).toString(Qt::ISODate).toStdString()
         << ", " << parsed.duration << "}";
}

namespace {

using test::at;

// Tuesday 2026-03-10, 08:00 in UTC+1.
const double now = at(8);
const QDate tuesday(2026, 3, 10);

// The detector gets the fixed `now` and zone, so "tomorrow" means 11 March 2026 whenever and
// wherever the test runs.
QuickEventParse parseLive(const QString &text)
{
    return QuickEventParser::parse(text, test::testZone(),
                                   [](const QString &t) { return DateDetector::detect(t, now, test::testZone()); });
}

// The default of 1800 s is the half hour an event gets when the line names no length.
QuickEventParse::Parsed parsed(const char *title, double start, double duration = 1800)
{
    return {QString::fromUtf8(title), start, duration};
}

struct LiveRow {
    const char *name;
    const char *text;
    QuickEventParse::Value expected;
};

class QuickAddLiveTest : public testing::TestWithParam<LiveRow>
{
};

TEST_P(QuickAddLiveTest, ReadsTheLineWithTheDateDetector)
{
    EXPECT_EQ(parseLive(QString::fromUtf8(GetParam().text)).value, GetParam().expected);
}

// A day without a time starts at 12:00, and a month and day already past move to the next year, so
// February 2 becomes 2027. A range gives the length, 15:00 to 16:30 being 5400 s. A time without a
// day is uncertain, and a blank line counts as having no date rather than no title. The last
// argument turns row names into test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuickAddLiveTest,
    testing::Values(
        LiveRow{"dentistTomorrow", "Dentist tomorrow at 9:30", parsed("Dentist", at(9, 30, 0, tuesday.addDays(1)))},
        LiveRow{"russianCallTomorrow", "Созвон завтра в 15:00", parsed("Созвон", at(15, 0, 0, tuesday.addDays(1)))},
        LiveRow{"inTwoWeeksUncertain", "Отчёт через две недели", QuickEventParse::UncertainDate{}},
        LiveRow{"dayAfterTomorrowNoon", "Review day after tomorrow", parsed("Review", at(12, 0, 0, tuesday.addDays(2)))},
        LiveRow{"weekdayOnFriday", "Call with Bob on friday at 4pm", parsed("Call with Bob", at(16, 0, 0, tuesday.addDays(3)))},
        LiveRow{"nextMonday", "Retro next monday 11:00", parsed("Retro", at(11, 0, 0, tuesday.addDays(6)))},
        LiveRow{"russianWeekday", "Встреча в пятницу в 10:00", parsed("Встреча", at(10, 0, 0, tuesday.addDays(3)))},
        LiveRow{"dayAndMonth", "Trip 15 March at 7am", parsed("Trip", at(7, 0, 0, QDate(2026, 3, 15)))},
        LiveRow{"russianDayAndMonth", "Отпуск 1 мая", parsed("Отпуск", at(12, 0, 0, QDate(2026, 5, 1)))},
        LiveRow{"pastMonthIsNextYear", "Party February 2", parsed("Party", at(12, 0, 0, QDate(2027, 2, 2)))},
        LiveRow{"range", "Workshop tomorrow 9-11am", parsed("Workshop", at(9, 0, 0, tuesday.addDays(1)), 7200)},
        LiveRow{"russianRange", "Планёрка завтра с 15:00 до 16:30", parsed("Планёрка", at(15, 0, 0, tuesday.addDays(1)), 5400)},
        LiveRow{"forMinutes", "Sync tomorrow at 10 for 45 min", parsed("Sync", at(10, 0, 0, tuesday.addDays(1)), 2700)},
        LiveRow{"russianForHours", "Ревью завтра в 14:00 на 2 часа", parsed("Ревью", at(14, 0, 0, tuesday.addDays(1)), 7200)},
        LiveRow{"timeAloneIsUncertain", "Call 3pm", QuickEventParse::UncertainDate{}},
        LiveRow{"noDate", "Lunch with Anna", QuickEventParse::NoDate{}},
        LiveRow{"noTitle", "Tomorrow 10am", QuickEventParse::NoTitle{}},
        LiveRow{"blank", "  \n ", QuickEventParse::NoDate{}},
        LiveRow{"adjectiveIsNoDay", "завтрашний план", QuickEventParse::NoDate{}}),
    [](const auto &info) { return std::string(info.param.name); });

/// A detector that reports one date over the given phrase.
QuickEventParser::Detect reporting(const QString &phrase, double date, double duration = 0)
{
    // Captures by copy because the returned function outlives this call and its reference to
    // `phrase`.
    return [=](const QString &text) {
        // Only the first occurrence is reported; a phrase that is not in the text gives an empty
        // result, as if the detector had found nothing.
        const qsizetype at = text.indexOf(phrase);
        std::vector<DetectedDate> found;
        if (at >= 0)
            found.push_back({at, phrase.size(), date, duration});
        return found;
    };
}

struct StubRow {
    const char *name;
    const char *text;
    const char *phrase; // "" for no detector result
    // Length in seconds that the stub reports; with 0 the parser falls back to its own 1800.
    double duration;
    QuickEventParse::Value expected;
};

class QuickAddRulesTest : public testing::TestWithParam<StubRow>
{
};

// Wednesday 11 March at 12:00, reported by the stub whatever time the phrase contains.
const double noon = at(12, 0, 0, tuesday.addDays(1));

TEST_P(QuickAddRulesTest, GuardsTheDetectorsReading)
{
    const StubRow &row = GetParam();
    const auto detect = *row.phrase ? reporting(QString::fromUtf8(row.phrase), noon, row.duration)
                                    : QuickEventParser::Detect([](const QString &) { return std::vector<DetectedDate>{}; });
    EXPECT_EQ(QuickEventParser::parse(QString::fromUtf8(row.text), test::testZone(), detect).value, row.expected);
}

// A day, weekday or month word left outside the detected phrase makes the date uncertain: with
// only "tomorrow 10am" detected, "day after" remains and the result would be a day early. A clock
// time left over is taken out of the title and replaces the time of day, so "в 7:15" moves the
// start from 12:00 to 7:15 on the same date. Prepositions left at either end of the title are
// dropped, but a comma stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, QuickAddRulesTest,
    testing::Values(
        StubRow{"dayPhraseWithoutDate", "Обед завтра", "", 0, QuickEventParse::UncertainDate{}},
        StubRow{"weekdayWithoutDate", "Встреча в пятницу", "", 0, QuickEventParse::UncertainDate{}},
        StubRow{"monthWithoutDate", "Отпуск в марте", "", 0, QuickEventParse::UncertainDate{}},
        StubRow{"monthInsideDate", "Отпуск в марте", "марте", 0, parsed("Отпуск", noon)},
        StubRow{"phraseOutsideDate", "Call day after tomorrow 10am", "tomorrow 10am", 0, QuickEventParse::UncertainDate{}},
        StubRow{"russianTimeOnly", "Созвон в 9:30", "в 9:30", 0, QuickEventParse::UncertainDate{}},
        StubRow{"commaStays", "Dentist tomorrow at 9:30, room 4", "tomorrow at 9:30", 0, parsed("Dentist , room 4", noon)},
        StubRow{"timeLeftInTitle", "Gym tomorrow в 7:15", "tomorrow", 0, parsed("Gym", at(7, 15, 0, tuesday.addDays(1)))},
        StubRow{"detectorLength", "Offsite tomorrow", "tomorrow", 7200, parsed("Offsite", noon, 7200)},
        StubRow{"prepositionsTidied", "at the desk on tomorrow", "tomorrow", 0, parsed("the desk", noon)}),
    [](const auto &info) { return std::string(info.param.name); });

struct ClockRow {
    const char *name;
    const char *text;
    // With -1 the minute is not looked at.
    int hour; // -1: none
    int minute;
};

class ClockTimeTest : public testing::TestWithParam<ClockRow>
{
};

TEST_P(ClockTimeTest, NeedsAPrepositionMinutesOrAmPm)
{
    const auto clock = ClockTime::extract(QString::fromUtf8(GetParam().text));
    if (GetParam().hour < 0) {
        EXPECT_FALSE(clock);
        return;
    }
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->hour, GetParam().hour);
    EXPECT_EQ(clock->minute, GetParam().minute);
}

// 12am is hour 0 and 12pm stays 12, while 7pm gains twelve hours. An hour already past 12 is kept,
// so 13pm is 13 and not 25. A bare number is no time, and an hour of 25 or a minute of 75 is
// refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(Rows, ClockTimeTest,
                         testing::Values(ClockRow{"midnight", "at 12am", 0, 0}, ClockRow{"noon", "at 12pm", 12, 0},
                                         ClockRow{"evening", "7pm", 19, 0}, ClockRow{"russian", "в 7", 7, 0},
                                         ClockRow{"pmOverTwelve", "13pm", 13, 0}, ClockRow{"upperCase", "AT 7PM", 19, 0},
                                         ClockRow{"bareNumber", "7", -1, 0}, ClockRow{"badHour", "at 25", -1, 0},
                                         ClockRow{"badMinute", "9:75", -1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DateDetectorTest, PhrasesAreJoinedAndPlacedInTheText)
{
    const auto found = DateDetector::detect(QStringLiteral("Dentist tomorrow at 9:30"), now, test::testZone());
    // The elements below are read by index, so the test must leave here if nothing was found.
    ASSERT_EQ(found.size(), 1u);
    // "Dentist " takes 8 characters, and "tomorrow at 9:30" is one phrase of 8 + 1 + 2 + 1 + 4 =
    // 16.
    EXPECT_EQ(found[0].location, 8);
    EXPECT_EQ(found[0].length, 16);
    EXPECT_EQ(found[0].date, at(9, 30, 0, tuesday.addDays(1)));
    // A length alone, or plain numbers such as 4 and 31, must not be taken for a date.
    EXPECT_TRUE(DateDetector::detect(QStringLiteral("for 45 min"), now, test::testZone()).empty());
    EXPECT_TRUE(DateDetector::detect(QStringLiteral("room 4, floor 31"), now, test::testZone()).empty());
    // A weekday that is today means today.
    EXPECT_EQ(DateDetector::detect(QStringLiteral("tuesday"), now, test::testZone()).at(0).date, at(12));
}

} // namespace
} // namespace ferrick::calendar
