/*
 * Checks a pomodoro timer from its phase token through its state machine to the texts, buttons and
 * test commands around it. The state keeps no clock: start, pause, resume, skip and tick are
 * handed the time in plain seconds, so a test crosses hours by passing a larger number. A segment
 * ends only when a tick arrives at or after its end, and what follows depends on how late that
 * tick is. The table tests take named rows, and the formatter and action tests drive a real state
 * through the same transitions instead of building phases by hand.
 */
#include "FerrickCalendar/PomodoroAction.h"
#include "FerrickCalendar/PomodoroFormatter.h"
#include "FerrickCalendar/PomodoroPhaseToken.h"
#include "FerrickCalendar/PomodoroState.h"
#include "FerrickCalendar/PomodoroTestControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ferrick::calendar {
namespace {

using Segment = PomodoroState::Segment;
using Cycle = PomodoroState::Cycle;

// ---- Phase token -----------------------------------------------------------

const QUuid launch = QUuid::fromString(QStringLiteral("{1b4e28ba-2fa1-11d2-883f-0016d3cca427}"));

TEST(PomodoroPhaseTokenTest, EncodesUpperCaseUuidColonSequenceAndParsesBack)
{
    EXPECT_EQ(PomodoroPhaseToken(launch, 0).encoded(), QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427:0"));
    EXPECT_EQ(PomodoroPhaseToken(launch, 12).encoded(), QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427:12"));
    // A random launch id shows that the round trip does not depend on the one fixed UUID.
    const PomodoroPhaseToken token(QUuid::createUuid(), 41);
    EXPECT_EQ(PomodoroPhaseToken::fromEncoded(token.encoded()), token);
    // Equality needs both parts: the same launch with another sequence differs, and so does the
    // same sequence under another launch.
    EXPECT_FALSE(PomodoroPhaseToken(launch, 1) == PomodoroPhaseToken(launch, 2));
    EXPECT_FALSE(PomodoroPhaseToken(launch, 1) == PomodoroPhaseToken(QUuid::createUuid(), 1));
}

struct TokenRow {
    const char *name;
    const char *text;
    std::optional<qint64> sequence; // none: no token
};
// GoogleTest finds this overload through the row's own namespace and prints the name when a row
// fails; without it the report would show the raw bytes of the struct.
void PrintTo(const TokenRow &row, std::ostream *os) { *os << row.name; }

class PomodoroPhaseTokenParse : public ::testing::TestWithParam<TokenRow>
{
};

TEST_P(PomodoroPhaseTokenParse, ReadsOnlyTheExactTextForm)
{
    const auto parsed = PomodoroPhaseToken::fromEncoded(QString::fromUtf8(GetParam().text));
    // A row without a sequence expects a refusal and ends here, because the checks below read
    // values out of the optional.
    if (!GetParam().sequence) {
        EXPECT_FALSE(parsed.has_value());
        return;
    }
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->launch(), launch);
    EXPECT_EQ(parsed->sequence(), *GetParam().sequence);
}

// Reading is a little wider than writing: a lower-case UUID, a plus sign and "-0" are accepted,
// although encoded() writes upper case and a bare number. The rest must fit exactly, with one
// colon, a hyphenated UUID without braces and a number with nothing around it. The number must lie
// between 0 and the largest qint64, 9223372036854775807, so the row one above that gives no token.
INSTANTIATE_TEST_SUITE_P(
    Texts, PomodoroPhaseTokenParse,
    ::testing::Values(TokenRow{"LowerCaseUuid", "1b4e28ba-2fa1-11d2-883f-0016d3cca427:3", 3},
                      TokenRow{"PlusSign", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:+7", 7},
                      TokenRow{"MinusZero", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:-0", 0},
                      TokenRow{"Negative", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:-1", std::nullopt},
                      TokenRow{"ThreePieces", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:1:2", std::nullopt},
                      TokenRow{"NoColon", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", std::nullopt},
                      TokenRow{"Empty", "", std::nullopt},
                      TokenRow{"TrailingColon", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:", std::nullopt},
                      TokenRow{"LeadingColon", ":1B4E28BA-2FA1-11D2-883F-0016D3CCA427", std::nullopt},
                      TokenRow{"SpaceBefore", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427: 1", std::nullopt},
                      TokenRow{"SpaceAfter", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:1 ", std::nullopt},
                      TokenRow{"DigitsThenLetter", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:1a", std::nullopt},
                      TokenRow{"BeyondInt64", "1B4E28BA-2FA1-11D2-883F-0016D3CCA427:9223372036854775808", std::nullopt},
                      TokenRow{"BracedUuid", "{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}:1", std::nullopt},
                      TokenRow{"ShortUuid", "1B4E28BA-2FA1-11D2-883F-0016D3CCA42:1", std::nullopt},
                      TokenRow{"NoHyphens", "1B4E28BA2FA111D2883F0016D3CCA427:1", std::nullopt},
                      TokenRow{"NotHex", "1B4E28BA-2FA1-11D2-883F-0016D3CCA42G:1", std::nullopt}));

// ---- State -------------------------------------------------------------------

/// A running state on `segment` with `worksDone`, reached through its own
/// transitions, whose segment ends at `endsAt`.
PomodoroState running(Segment segment, double endsAt, qint64 worksDone, Cycle cycle)
{
    // The flag is held back until the end. With it set, the first rest on the way would end in
    // Idle, and the std::get below would throw because no Running phase is there.
    const bool stopAfterRest = cycle.stopAfterRest;
    cycle.stopAfterRest = false;
    PomodoroState state(1500, cycle);
    state.start(0);
    // Each tick comes exactly at the segment's end, so none is late enough to stop the timer. The
    // segment and count must be a pair the cycle really reaches, since the loop has no other exit;
    // a short rest with 0 works done never occurs, because the count rises as the rest begins.
    while (state.segment() != segment || state.worksDoneInSet() != worksDone)
        state.tick(std::get<PomodoroState::Running>(state.phase()).endsAt);
    // Pausing at the segment's own start keeps its full length, and resuming one length before
    // `endsAt` puts the end where the caller wants it. For the first short rest, which runs from
    // 1500 to 1800, that is pause(1500) with 300 s left and resume(9700), ending at 10000.
    const double length = state.duration();
    state.pause(std::get<PomodoroState::Running>(state.phase()).endsAt - length);
    state.resume(endsAt - length);
    state.setStopAfterRest(stopAfterRest);
    return state;
}

struct TickRow {
    const char *name;
    Segment segment;
    qint64 worksDone;
    bool stopAfterRest;
    // Seconds between the segment's end at 10000 and the tick; negative means the tick comes
    // early.
    double late;
    // The expected return value of tick(). It is false for an early tick but also for an overrun,
    // which does change the phase.
    bool advances;
    PomodoroState::Phase phase; // endsAt relative to the tick's time
    Segment segmentAfter;
    qint64 worksDoneAfter;
};
void PrintTo(const TickRow &row, std::ostream *os) { *os << row.name; }

class PomodoroStateTick : public ::testing::TestWithParam<TickRow>
{
};

TEST_P(PomodoroStateTick, AdvancesFromTheTickTimeWithinGraceAndStopsAfterIt)
{
    const TickRow &row = GetParam();
    Cycle cycle;
    cycle.stopAfterRest = row.stopAfterRest;
    PomodoroState state = running(row.segment, 10000, row.worksDone, cycle);
    const double now = 10000 + row.late;
    EXPECT_EQ(state.tick(now), row.advances);
    PomodoroState::Phase expected = row.phase;
    // Only Running carries a time, so only there is the row's relative end shifted to an absolute
    // one; Idle and Stopped are compared as they are.
    if (auto *r = std::get_if<PomodoroState::Running>(&expected))
        r->endsAt += now;
    EXPECT_EQ(state.phase(), expected);
    EXPECT_EQ(state.segment(), row.segmentAfter);
    EXPECT_EQ(state.worksDoneInSet(), row.worksDoneAfter);
}

// A new segment is timed from the tick, not from the old end: 30 s late means now is 10030 and the
// rest ends at 10330, not 10300. The grace includes its limit, so 60 s late still advances while
// 60.001 s stops the timer, sets the segment to work and keeps the count. Finishing a work raises
// the count, except that the fourth one starts the long rest and puts it back to 0.
INSTANTIATE_TEST_SUITE_P(
    Transitions, PomodoroStateTick,
    ::testing::Values(
        TickRow{"BeforeTheEnd", Segment::work, 0, false, -0.5, false, PomodoroState::Running{0.5}, Segment::work, 0},
        TickRow{"ExactlyAtTheEnd", Segment::work, 0, false, 0, true, PomodoroState::Running{300}, Segment::shortRest, 1},
        TickRow{"ThirtySecondsLateTimedFromNow", Segment::work, 2, false, 30, true, PomodoroState::Running{300},
                Segment::shortRest, 3},
        TickRow{"SixtySecondsLateStillAdvances", Segment::work, 0, false, 60, true, PomodoroState::Running{300},
                Segment::shortRest, 1},
        TickRow{"FourthWorkGivesLongRest", Segment::work, 3, false, 0, true, PomodoroState::Running{900},
                Segment::longRest, 0},
        TickRow{"OverrunStops", Segment::shortRest, 1, false, 60.001, false, PomodoroState::Stopped{}, Segment::work, 1},
        TickRow{"RestEndsIntoWork", Segment::shortRest, 1, false, 0, true, PomodoroState::Running{1500}, Segment::work,
                1},
        TickRow{"RestEndsIdleWithStopAfterRest", Segment::longRest, 0, true, 0, true, PomodoroState::Idle{},
                Segment::work, 0}));

// With no cycle there is no rest to move to, so the tick at 1500 ends in Completed, with nothing
// remaining at any later time asked here.
TEST(PomodoroStateTest, WithoutCycleCompletesAfterOneWorkAndCannotSkip)
{
    PomodoroState state(1500, std::nullopt);
    state.start(0);
    EXPECT_FALSE(state.skip(10));
    EXPECT_TRUE(state.tick(1500));
    EXPECT_EQ(state.phase(), PomodoroState::Phase{PomodoroState::Completed{}});
    EXPECT_EQ(state.remaining(1600), 0);
    // Setting the flag must not bring a cycle into being where there was none.
    state.setStopAfterRest(true);
    EXPECT_FALSE(state.cycle().has_value());
}

// A set of one work is full after the first, and 0 and -3 behave the same way. The count is
// therefore already back at 0 when the long rest begins.
TEST(PomodoroStateTest, WorksPerSetOfOneOrLessAlwaysGivesTheLongRest)
{
    for (qint64 perSet : {1, 0, -3}) {
        PomodoroState state(1500, Cycle{300, 900, perSet, false});
        state.start(0);
        ASSERT_TRUE(state.tick(1500));
        EXPECT_EQ(state.segment(), Segment::longRest) << perSet;
        EXPECT_EQ(state.worksDoneInSet(), 0);
    }
}

TEST(PomodoroStateTest, SkipEndsOnlyARunningOrPausedRest)
{
    PomodoroState state(1500, Cycle{});
    EXPECT_FALSE(state.skip(0)); // idle
    state.start(0);
    EXPECT_FALSE(state.skip(10)); // work
    state.tick(1500);
    state.pause(1600);
    // Copied before the skip because skip() changes the state in place; the count is compared with
    // this copy to show that leaving a rest early does not touch it.
    const PomodoroState pausedRest = state;
    EXPECT_TRUE(state.skip(1700));
    // The new work takes its full length from the moment of the skip, 1700 + 1500, and runs even
    // though the rest was paused.
    EXPECT_EQ(state.phase(), PomodoroState::Phase{PomodoroState::Running{3200}});
    EXPECT_EQ(state.segment(), Segment::work);
    EXPECT_EQ(state.worksDoneInSet(), pausedRest.worksDoneInSet());
    state.tick(4000); // 800 s late: stopped
    EXPECT_FALSE(state.skip(4001));
}

// The pause comes 10 s after the end at 1500 and stores 0 rather than -10. Resuming at 5000 then
// gives a segment that ends at 5000, so a tick at that same time counts as punctual and moves on
// to the short rest.
TEST(PomodoroStateTest, PauseAfterTheEndKeepsZeroAndResumeEndsAtOnce)
{
    PomodoroState state(1500, Cycle{});
    state.start(0);
    state.pause(1510);
    EXPECT_EQ(state.phase(), PomodoroState::Phase{PomodoroState::Paused{0}});
    state.resume(5000);
    EXPECT_EQ(state.remaining(5000), 0);
    EXPECT_TRUE(state.tick(5000));
    EXPECT_EQ(state.segment(), Segment::shortRest);
    // Remaining is never negative, nor NaN.
    EXPECT_EQ(state.remaining(1e12), 0);
    EXPECT_EQ(state.remaining(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Starting in the middle of a rest drops it and begins a whole work, 1600 + 1500 = 3100, while the
// finished work still counts towards the set. Only reset() clears the count, leaving a state equal
// to a new one.
TEST(PomodoroStateTest, StartRestartsAFullWorkAndKeepsTheCount)
{
    PomodoroState state(1500, Cycle{});
    state.start(0);
    state.tick(1500);
    state.start(1600);
    EXPECT_EQ(state.phase(), PomodoroState::Phase{PomodoroState::Running{3100}});
    EXPECT_EQ(state.segment(), Segment::work);
    EXPECT_EQ(state.worksDoneInSet(), 1);
    state.reset();
    EXPECT_EQ(state, PomodoroState(1500, Cycle{}));
    // An idle state reports the full length of the work ahead.
    EXPECT_EQ(state.remaining(0), 1500);
}

// ---- Formatter and actions -------------------------------------------------

struct PillRow {
    const char *name;
    double remaining;
    Segment segment;
    const char *text;
};
void PrintTo(const PillRow &row, std::ostream *os) { *os << row.name; }

class PomodoroFormatterPill : public ::testing::TestWithParam<PillRow>
{
};

TEST_P(PomodoroFormatterPill, ShowsWholeMinutesAndSeconds)
{
    EXPECT_EQ(PomodoroFormatter::pill(GetParam().remaining, GetParam().segment), QString::fromUtf8(GetParam().text));
}

// Seconds are cut off, not rounded, so 299.9 reads 04:59. Minutes run past 59 without an hour
// part, and 10800 s reads 180:00. Negative, infinite and NaN input falls back to 00:00, and both
// kinds of rest share one symbol.
INSTANTIATE_TEST_SUITE_P(
    Values, PomodoroFormatterPill,
    ::testing::Values(PillRow{"FullWork", 1500, Segment::work, "🍅 25:00"},
                      PillRow{"TruncatedRest", 299.9, Segment::shortRest, "☕ 04:59"},
                      PillRow{"UnderASecond", 0.5, Segment::work, "🍅 00:00"},
                      PillRow{"Negative", -3, Segment::longRest, "☕ 00:00"},
                      PillRow{"MinutesNotWrapped", 10800, Segment::work, "🍅 180:00"},
                      PillRow{"Infinite", std::numeric_limits<double>::infinity(), Segment::work, "🍅 00:00"},
                      PillRow{"NotANumber", std::numeric_limits<double>::quiet_NaN(), Segment::work, "🍅 00:00"}));

// An idle state already reads as done. runningLine() prefers a banner when given one and otherwise
// falls back to the pill, where 100 s becomes 01:40.
TEST(PomodoroFormatterTest, BannerNamesWhatRunsNowOrDone)
{
    PomodoroState state(1500, Cycle{});
    EXPECT_EQ(PomodoroFormatter::banner(state), QStringLiteral("🍅 Done"));
    state.start(0);
    EXPECT_EQ(PomodoroFormatter::banner(state), QStringLiteral("🍅 Work"));
    state.tick(1500);
    EXPECT_EQ(PomodoroFormatter::banner(state), QStringLiteral("☕ Break"));
    EXPECT_EQ(PomodoroFormatter::runningLine(100, Segment::shortRest, QStringLiteral("☕ Break")),
              QStringLiteral("☕ Break"));
    EXPECT_EQ(PomodoroFormatter::runningLine(100, Segment::shortRest, std::nullopt), QStringLiteral("☕ 01:40"));
}

TEST(PomodoroActionTest, OffersTheButtonsOfEachPhaseWithThePrimaryOnes)
{
    using A = PomodoroAction;
    // Lists the titles in the order offered and marks the primary ones with a star, so one string
    // checks choice, order and emphasis together.
    auto shown = [](const PomodoroState &s) {
        QStringList out;
        for (A a : PomodoroActions::available(s))
            out << PomodoroActions::title(a) + (PomodoroActions::isPrimary(a, s) ? QStringLiteral("*") : QString());
        return out.join(QLatin1Char(' '));
    };
    PomodoroState s(1500, Cycle{});
    EXPECT_EQ(shown(s), QStringLiteral("Start*"));
    s.start(0);
    EXPECT_EQ(shown(s), QStringLiteral("Pause Reset"));
    s.pause(10);
    EXPECT_EQ(shown(s), QStringLiteral("Resume* Reset"));
    // Pausing and resuming at the same time leaves the end at 1500, so the next tick is punctual
    // and starts the short rest. There Skip takes the primary place, which is why Resume loses its
    // star when a rest is paused.
    s.resume(10);
    s.tick(1500);
    EXPECT_EQ(shown(s), QStringLiteral("Skip* Pause Reset"));
    s.pause(1510);
    EXPECT_EQ(shown(s), QStringLiteral("Skip* Resume Reset"));
    s.resume(1510);
    // The rest ends at 1800, so this tick is 7200 s late, far beyond the grace, and stops the
    // timer.
    s.tick(9000);
    EXPECT_EQ(shown(s), QStringLiteral("Start* Reset")); // stopped
    EXPECT_EQ(PomodoroActions::allCases().size(), 5U);
}

// ---- Test-control grammar --------------------------------------------------

using Map = QMap<QString, QString>;
struct ParseRow {
    const char *name;
    Map map;
    std::optional<PomodoroTestControl::Command> command;
};
void PrintTo(const ParseRow &row, std::ostream *os) { *os << row.name; }

class PomodoroTestControlParse : public ::testing::TestWithParam<ParseRow>
{
};

TEST_P(PomodoroTestControlParse, ReadsTheGrammar)
{
    EXPECT_EQ(PomodoroTestControl::parse(GetParam().map), GetParam().command);
}

using namespace PomodoroTestControl;
const auto c = [](const char *s) { return QString::fromUtf8(s); };

// Numbers outside the range are pulled into it: a work of 1 becomes 2, a rest of 100 becomes 30
// and one of -4 becomes 2. Text that is no number, or too large to read as one, refuses the whole
// command instead of being clamped, and so does a missing rest. The boolean is matched by case,
// and an unneeded key such as "extra" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Commands, PomodoroTestControlParse,
    ::testing::Values(
        ParseRow{"StartSessionClamped",
                 Map{{c("cmd"), c("startSession")}, {c("workSeconds"), c("1")}, {c("restSeconds"), c("100")}},
                 Command{StartSession{2, 30}}},
        ParseRow{"StartSessionSigned",
                 Map{{c("cmd"), c("startSession")}, {c("workSeconds"), c("+3")}, {c("restSeconds"), c("-4")}},
                 Command{StartSession{3, 2}}},
        ParseRow{"StartSessionNotANumber",
                 Map{{c("cmd"), c("startSession")}, {c("workSeconds"), c("abc")}, {c("restSeconds"), c("3")}},
                 std::nullopt},
        ParseRow{"StartSessionWithoutRest", Map{{c("cmd"), c("startSession")}, {c("workSeconds"), c("3")}},
                 std::nullopt},
        ParseRow{"StartSessionOverflow",
                 Map{{c("cmd"), c("startSession")}, {c("workSeconds"), c("99999999999999999999")},
                     {c("restSeconds"), c("3")}},
                 std::nullopt},
        ParseRow{"SuppressTrue", Map{{c("cmd"), c("suppressNotification")}, {c("value"), c("true")}},
                 Command{SuppressNotification{true}}},
        ParseRow{"SuppressFalse", Map{{c("cmd"), c("suppressNotification")}, {c("value"), c("false")}},
                 Command{SuppressNotification{false}}},
        ParseRow{"SuppressOtherText", Map{{c("cmd"), c("suppressNotification")}, {c("value"), c("TRUE")}},
                 std::nullopt},
        ParseRow{"SkipDelivered", Map{{c("cmd"), c("skipDelivered")}, {c("extra"), c("x")}},
                 Command{Simple::skipDelivered}},
        ParseRow{"ClearDelivered", Map{{c("cmd"), c("clearDelivered")}}, Command{Simple::clearDelivered}},
        ParseRow{"UnknownCommand", Map{{c("cmd"), c("explode")}}, std::nullopt},
        ParseRow{"NoCmd", Map{{c("value"), c("true")}}, std::nullopt},
        ParseRow{"Empty", Map{}, std::nullopt}));

} // namespace
} // namespace ferrick::calendar
