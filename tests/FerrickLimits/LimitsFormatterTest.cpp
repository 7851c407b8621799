/*
 * Checks the text, ink and spoken form of the usage lines for Codex and Claude, and the choice of
 * a shorter line when space is short. Small builders turn clock times and figures into reading
 * states, which go to the formatter with a time zone and a fixed "now", so no result depends on
 * the real clock. The rungs of a line run from longest to shortest. The last tests feed made-up
 * rungs to the pickers, with a width function that counts characters, so the widths are plain
 * numbers.
 */
#include "FerrickLimits/LimitsFormatter.h"

#include <gtest/gtest.h>

#include <QDateTime>

using namespace ferrick::limits;
using LimitsFormatter::Line;

namespace {

// The builders and most calls to the formatter share this zone, so a time given to `at` shows up
// unchanged in the expected text: at(14, 5) reads as 14:05.
const QTimeZone utc = QTimeZone::utc();

/// 5 Jan 2026 (a Monday) at hh:mm UTC, plus `days`.
double at(int hh, int mm, int days = 0)
{
    // A negative `days` counts back from Monday, so at(23, 10, -1) is Sunday 4 January at 23:10.
    // The states hold times as seconds since 1970 in a double, hence the cast.
    return double(QDateTime(QDate(2026, 1, 5).addDays(days), QTime(hh, mm), utc).toSecsSinceEpoch());
}

// Either window may be std::nullopt, which stands for a reading that lacks it. `primary` is the
// window that appears as "5h" in the expected lines, and `secondary` the one that appears as "7d".
CodexLimitsState codex(std::optional<CodexLimitsWindow> primary, std::optional<CodexLimitsWindow> secondary,
                       double measuredAt)
{
    // The outer braces build the available state and the inner ones the snapshot inside it, in the
    // order first window, second window, time of measuring.
    return LimitsAvailable<CodexLimitsSnapshot>{{primary, secondary, measuredAt}};
}

// The flag before the reset time is derived from it, so the two cannot disagree: without
// `resetsAt` the flag is false and the line has no reset clause.
ClaudeUsageState tokens(qint64 count, double measuredAt, std::optional<double> resetsAt = std::nullopt)
{
    return LimitsAvailable<ClaudeUsageSnapshot>{{count, resetsAt.has_value(), resetsAt, measuredAt}};
}

// Drops the texts and keeps the inks in segment order, for checks that concern the colour of a
// whole line.
std::vector<LimitsInk> inks(const Line &line)
{
    std::vector<LimitsInk> result;
    for (const LimitsSegment &s : line.segments)
        result.push_back(s.ink);
    return result;
}

/// The ink of the segment whose text is `text`.
std::optional<LimitsInk> inkOf(const Line &line, const QString &text)
{
    // The text must match a whole segment, and the first match wins. A figure such as "80%" is
    // therefore found only if the formatter gives it a segment of its own; a repeated text such as
    // the separator reports its first occurrence.
    for (const LimitsSegment &s : line.segments) {
        if (s.text == text)
            return s.ink;
    }
    return std::nullopt;
}

// Stands in for font metrics: one unit per character, so the picks below do not depend on
// installed fonts.
double lengthWidth(const QString &text)
{
    return double(text.size());
}

// One row of the percent table: `percent` goes in unrounded, `text` is the rounded figure expected
// on the line, and `ink` is the colour expected for that figure.
struct PercentCase {
    const char *name;
    double percent;
    const char *text;
    LimitsInk ink;
};

class LimitsFormatterPercent : public testing::TestWithParam<PercentCase>
{
};

TEST_P(LimitsFormatterPercent, RoundsHalfAwayAndInksByTheUnroundedValue)
{
    const PercentCase &c = GetParam();
    // The window lasts 300 minutes and resets at 18:00, four hours after "now", so it has not
    // rolled and the figure keeps the ink of its own value instead of being muted.
    const auto line = LimitsFormatter::codex(codex(CodexLimitsWindow{c.percent, 300, at(18, 0)}, std::nullopt, at(14, 0)),
                                             utc, at(14, 0));
    ASSERT_TRUE(line);
    // A line without that exact segment gives std::nullopt, which never equals an ink, so this one
    // check covers both the rounded text and the colour. The visible line is printed on failure.
    EXPECT_EQ(inkOf(*line, QString::fromLatin1(c.text)), c.ink) << line->visible().toStdString();
}

// The pairs around each limit show that ink is chosen before rounding: 79.5 reads "80%" but keeps
// the value ink, while 80 is a warning; 99.6 reads "100%" but is still a warning, while 100 is
// critical. A figure that is not a number becomes "--%" in the plain ink.
INSTANTIATE_TEST_SUITE_P(Cases, LimitsFormatterPercent,
                         testing::Values(PercentCase{"Below", 0.4, "0%", LimitsInk::value},
                                         PercentCase{"RoundsUpButStaysValue", 79.5, "80%", LimitsInk::value},
                                         PercentCase{"Warning", 80, "80%", LimitsInk::warning},
                                         PercentCase{"RoundsToHundredWarning", 99.6, "100%", LimitsInk::warning},
                                         PercentCase{"Critical", 100, "100%", LimitsInk::critical},
                                         PercentCase{"NotFinite", std::nan(""), "--%", LimitsInk::value}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LimitsFormatter, CodexLineWithBothWindowsResetClauseAndSpokenText)
{
    // The first window began at 9:05, so 293 of its 300 minutes are gone at 42 %. At that rate 100
    // % lies hours past the reset at 14:05, which is why the line shows a reset clause and not a
    // run-out time.
    const auto state = codex(CodexLimitsWindow{42, 300, at(14, 5)}, CodexLimitsWindow{13, 10080, at(9, 0, 3)}, at(13, 58));
    const auto line = LimitsFormatter::codex(state, utc, at(14, 0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->visible(), QStringLiteral("Codex \u00B7 5h 42% used \u00B7 7d 13% \u00B7 resets 14:05 \u00B7 as of 13:58"));
    EXPECT_EQ(line->spoken, QStringLiteral("Codex, 42 percent for the 5 hour window, 13 percent for the week, "
                                           "resets at 14:05, as of 13:58"));
    EXPECT_EQ(inkOf(*line, QStringLiteral(" \u00B7 ")), LimitsInk::label);

    // The first rung must equal the single line from `codex`. The second drops the 7d window, and
    // the third drops the reset clause too; the name, the 5h figure and the as-of time stay on all
    // three.
    const std::vector<Line> rungs = LimitsFormatter::codexRungs(state, utc, at(14, 0));
    ASSERT_EQ(rungs.size(), 3u);
    EXPECT_EQ(rungs[0], *line);
    EXPECT_EQ(rungs[1].visible(), QStringLiteral("Codex \u00B7 5h 42% used \u00B7 resets 14:05 \u00B7 as of 13:58"));
    EXPECT_EQ(rungs[2].visible(), QStringLiteral("Codex \u00B7 5h 42% used \u00B7 as of 13:58"));
}

TEST(LimitsFormatter, CodexWithoutFirstWindowHasNoResetAndNeverRolls)
{
    // The second window's reset at 9:00 lies five hours before "now". The line still shows its
    // figure with neither a reset nor a rolled clause, since those two follow the first window.
    const auto line = LimitsFormatter::codex(codex(std::nullopt, CodexLimitsWindow{13, 10080, at(9, 0)}, at(13, 58)),
                                             utc, at(14, 0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->visible(), QStringLiteral("Codex \u00B7 7d 13% \u00B7 as of 13:58"));
}

TEST(LimitsFormatter, RolledWindowMutesEveryRung)
{
    // The first window reset at 14:00 and "now" is 14:05, so the 90 % measured at 13:50 belongs to
    // a window that is over.
    const auto state = codex(CodexLimitsWindow{90, 300, at(14, 0)}, CodexLimitsWindow{13, 10080, at(9, 0, 3)}, at(13, 50));
    const std::vector<Line> rungs = LimitsFormatter::codexRungs(state, utc, at(14, 5));
    ASSERT_EQ(rungs.size(), 3u);
    EXPECT_TRUE(rungs[0].visible().contains(QStringLiteral("window rolled 14:00")));
    EXPECT_TRUE(rungs[0].spoken.contains(QStringLiteral("window rolled at 14:00")));
    // Muting replaces the ink of every segment, including the 90 % that would otherwise be a
    // warning. It must hold for the shorter rungs as well, which a narrow footer may show in place
    // of the first.
    for (const Line &rung : rungs) {
        for (const LimitsInk ink : inks(rung))
            EXPECT_EQ(ink, LimitsInk::muted) << rung.visible().toStdString();
    }
}

TEST(LimitsFormatter, RunOutProjection)
{
    // 240 of 300 minutes gone at 90 %: the rate reaches 100 % 26 min 40 s later.
    const auto sameDay = LimitsFormatter::codex(codex(CodexLimitsWindow{90, 300, at(15, 0)}, std::nullopt, at(14, 0)),
                                                utc, at(14, 0));
    ASSERT_TRUE(sameDay);
    // The window began at 10:00. 90 % in 240 minutes is 0.375 % a minute, so the missing 10 %
    // takes 26 min 40 s and ends at 14:26:40. The seconds are cut off, not rounded up to 14:27.
    EXPECT_TRUE(sameDay->visible().contains(QStringLiteral("runs out 14:26"))) << sameDay->visible().toStdString();
    EXPECT_EQ(inkOf(*sameDay, QStringLiteral("runs out 14:26")), LimitsInk::warning);
    EXPECT_TRUE(sameDay->spoken.contains(QStringLiteral("runs out at 14:26")));

    // The same rate shifted to late evening: 23:50 plus 26 min 40 s is 00:16:40 on Tuesday. The
    // weekday is added because the projected time falls on another day than "now".
    const auto nextDay = LimitsFormatter::codex(codex(CodexLimitsWindow{90, 300, at(0, 50, 1)}, std::nullopt, at(23, 50)),
                                                utc, at(23, 50));
    ASSERT_TRUE(nextDay);
    EXPECT_TRUE(nextDay->visible().contains(QStringLiteral("runs out Tue 00:16"))) << nextDay->visible().toStdString();

    // Only 2 % of the window gone: no projection whatever the use.
    const auto early = LimitsFormatter::codex(codex(CodexLimitsWindow{60, 300, at(18, 54)}, std::nullopt, at(14, 0)),
                                              utc, at(14, 0));
    ASSERT_TRUE(early);
    EXPECT_TRUE(early->visible().contains(QStringLiteral("resets 18:54"))) << early->visible().toStdString();

    // A projection past the reset gives the reset clause.
    const auto slow = LimitsFormatter::codex(codex(CodexLimitsWindow{10, 300, at(15, 0)}, std::nullopt, at(14, 0)),
                                             utc, at(14, 0));
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->visible().contains(QStringLiteral("resets 15:00")));
}

TEST(LimitsFormatter, AsOfAndNoDataLabels)
{
    // The as-of label goes by calendar day and not by hours passed. 23:10 on 4 January is under 15
    // hours old and reads "yesterday"; 14:05 on 3 January is just under 48 hours old but two dates
    // back, so it gets a date.
    const auto yesterday = LimitsFormatter::codex(codex(CodexLimitsWindow{5, 300, at(20, 0)}, std::nullopt, at(23, 10, -1)),
                                                  utc, at(14, 0));
    ASSERT_TRUE(yesterday);
    EXPECT_TRUE(yesterday->visible().endsWith(QStringLiteral("as of yesterday 23:10")));
    const auto older = LimitsFormatter::codex(codex(std::nullopt, CodexLimitsWindow{5, 10080, at(20, 0)}, at(14, 5, -2)),
                                              utc, at(14, 0));
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->visible().endsWith(QStringLiteral("as of 3 Jan 14:05")));

    // Without data the line names the day of the last file, as a date even when that day was
    // yesterday, and without a time.
    const auto noData = LimitsFormatter::codex(LimitsNoData{at(9, 0, -1)}, utc, at(14, 0));
    ASSERT_TRUE(noData);
    EXPECT_EQ(noData->visible(), QStringLiteral("Codex \u00B7 no data \u00B7 last file 4 Jan"));
    EXPECT_EQ(noData->spoken, QStringLiteral("Codex, no data, last file 4 Jan"));
    // A provider that is not installed has no line at all, as opposed to the "no data" line above,
    // and its list of rungs is empty.
    EXPECT_FALSE(LimitsFormatter::codex(LimitsNotInstalled{}, utc, at(14, 0)));
    EXPECT_TRUE(LimitsFormatter::codexRungs(LimitsNotInstalled{}, utc, at(14, 0)).empty());
}

TEST(LimitsFormatter, DatesFollowTheGivenZone)
{
    // Berlin is one hour ahead of UTC in January, so the instants 15:00 and 13:58 UTC read 16:00
    // and 14:58. The test needs Qt to find this zone in its time zone data.
    const QTimeZone berlin("Europe/Berlin");
    const auto line = LimitsFormatter::codex(codex(CodexLimitsWindow{5, 300, at(15, 0)}, std::nullopt, at(13, 58)),
                                             berlin, at(14, 0));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->visible().contains(QStringLiteral("resets 16:00 \u00B7 as of 14:58")))
        << line->visible().toStdString();
}

// One row of the token table: the exact count and the shortened figure expected on the visible
// line. The spoken line is checked against `count` itself.
struct TokenCase {
    const char *name;
    qint64 count;
    const char *text;
};

class LimitsFormatterTokens : public testing::TestWithParam<TokenCase>
{
};

TEST_P(LimitsFormatterTokens, ScaledVisiblyExactWhenSpoken)
{
    const TokenCase &c = GetParam();
    // With no rate limits in the status line and no plan usage, the formatter falls back to the
    // token count. This state also leaves out the call to action, so the whole visible line can be
    // compared.
    const auto line = LimitsFormatter::claude(tokens(c.count, at(13, 0)), LimitsNoRateLimits{at(13, 0)},
                                              LimitsNotInstalled{}, utc, at(14, 0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->visible(), QStringLiteral("Claude \u00B7 %1 tokens \u00B7 as of 13:00").arg(QString::fromLatin1(c.text)));
    EXPECT_TRUE(line->spoken.startsWith(QStringLiteral("Claude has used %1 tokens").arg(c.count)));
}

// Figures are cut to one decimal, never rounded up, so 999999 stays "999.9K" and does not become
// "1000K", and 1250000 gives "1.2M". A zero decimal is dropped: 1000500 is 1.0005 million and
// reads "1M".
INSTANTIATE_TEST_SUITE_P(Cases, LimitsFormatterTokens,
                         testing::Values(TokenCase{"Plain", 999, "999"}, TokenCase{"OneK", 1000, "1K"},
                                         TokenCase{"Tenths", 1500, "1.5K"}, TokenCase{"JustBelowMega", 999999, "999.9K"},
                                         TokenCase{"TruncatesMega", 1999999, "1.9M"},
                                         TokenCase{"QuarterMega", 1250000, "1.2M"},
                                         TokenCase{"NoZeroTenth", 1000500, "1M"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LimitsFormatter, ClaudeSourcesInOrderAndCallToAction)
{
    // All three sources are filled with different figures (81 %, 42 % and 1500 tokens), so the
    // line reveals which one was used. Taking them away one by one shows the order: plan usage,
    // then the status line, then tokens.
    const ClaudeStatuslineState statusline =
        LimitsAvailable<ClaudeStatuslineSnapshot>{{ClaudeStatuslineWindow{42, at(16, 0)}, ClaudeStatuslineWindow{7, at(9, 0, 4)}, at(13, 59)}};
    const ClaudePlanUsageState plan = LimitsAvailable<ClaudePlanUsageSnapshot>{{{81}, {20}, at(13, 30)}};
    const ClaudeUsageState usage = tokens(1500, at(13, 0), at(15, 30));

    // Plan usage wins: both figures, no reset clause, never muted.
    const auto planLine = LimitsFormatter::claude(usage, statusline, plan, utc, at(14, 0));
    ASSERT_TRUE(planLine);
    EXPECT_EQ(planLine->visible(), QStringLiteral("Claude \u00B7 5h 81% used \u00B7 7d 20% \u00B7 as of 13:30"));

    const auto statusLine = LimitsFormatter::claude(usage, statusline, LimitsNotInstalled{}, utc, at(14, 0));
    ASSERT_TRUE(statusLine);
    EXPECT_EQ(statusLine->visible(),
              QStringLiteral("Claude \u00B7 5h 42% used \u00B7 7d 7% \u00B7 resets 16:00 \u00B7 as of 13:59"));

    // Not connected: the token line with the call to action, which is not spoken.
    const auto notConfigured = LimitsFormatter::claude(usage, LimitsNotConfigured{}, LimitsNotInstalled{}, utc, at(14, 0));
    ASSERT_TRUE(notConfigured);
    EXPECT_EQ(notConfigured->visible(),
              QStringLiteral("Claude \u00B7 1.5K tokens \u00B7 resets 15:30 \u00B7 as of 13:00 \u00B7 show percent"));
    EXPECT_EQ(notConfigured->segments.back(), (LimitsSegment{QStringLiteral("show percent"), LimitsInk::action}));
    EXPECT_EQ(notConfigured->spoken, QStringLiteral("Claude has used 1500 tokens, resets at 15:30, as of 13:00"));
    // The token line asked for directly must equal the one reached by falling back, call to action
    // included.
    EXPECT_EQ(*LimitsFormatter::claudeTokens(usage, utc, at(14, 0)), *notConfigured);

    // Here the status line has reported, but without limits, so the line does not offer to show a
    // percentage.
    const auto noLimits = LimitsFormatter::claude(usage, LimitsNoRateLimits{at(13, 0)}, LimitsNotInstalled{}, utc, at(14, 0));
    ASSERT_TRUE(noLimits);
    EXPECT_FALSE(noLimits->visible().contains(QStringLiteral("show percent")));

    // Token rungs: the compact line, then name, count and as-of only.
    const std::vector<Line> rungs =
        LimitsFormatter::claudeRungs(usage, LimitsNotConfigured{}, LimitsNotInstalled{}, utc, at(14, 0));
    ASSERT_EQ(rungs.size(), 2u);
    EXPECT_EQ(rungs[0], *notConfigured);
    EXPECT_EQ(rungs[1].visible(), QStringLiteral("Claude \u00B7 1.5K tokens \u00B7 as of 13:00"));
    // A line built from the status line has three rungs, like the Codex line, while a token line
    // has two.
    EXPECT_EQ(LimitsFormatter::claudeRungs(usage, statusline, LimitsNotInstalled{}, utc, at(14, 0)).size(), 3u);
    EXPECT_TRUE(LimitsFormatter::claudeRungs(LimitsNotInstalled{}, LimitsNotConfigured{}, LimitsNotInstalled{}, utc,
                                             at(14, 0))
                    .empty());
}

// Builds a line of one segment that is `width` characters long, so `lengthWidth` measures it as
// exactly `width`. Different widths make different lines, which lets the tests tell rungs apart by
// comparing them.
Line rung(int width)
{
    return Line{{{QString(width, QLatin1Char('x')), LimitsInk::value}}, {}};
}

TEST(LimitsLadder, PicksTheLongestThatFitsElseTheLast)
{
    // An empty ladder has nothing to fall back on and gives no line. Otherwise a pick always
    // succeeds: at width 25 the rung of 20 is the first that fits, and at width 5 the last rung is
    // taken although it is too long.
    EXPECT_FALSE(LimitsLadder::pick({}, 100, lengthWidth));
    EXPECT_EQ(LimitsLadder::pick({rung(30), rung(20), rung(10)}, 25, lengthWidth), rung(20));
    EXPECT_EQ(LimitsLadder::pick({rung(30), rung(20)}, 5, lengthWidth), rung(20));
    // Two ladders share one index, which must exist in both. Nothing fits in 5, so the last common
    // index is used: ladders of three and two rungs give 1. An empty ladder does not limit the
    // other, whose only index is 0.
    EXPECT_EQ(LimitsLadder::pickCombinedIndex({rung(30), rung(20), rung(10)}, {rung(30), rung(20)}, 5, lengthWidth), 1);
    EXPECT_EQ(LimitsLadder::pickCombinedIndex({}, {rung(1)}, 5, lengthWidth), 0);
}

TEST(LimitsFooterRungs, KeepsBothProvidersOnOneRung)
{
    // Codex fits only from its second rung, Claude from its first: both take the second.
    const auto both = LimitsFooterRungs::pick({rung(40), rung(20), rung(10)}, {rung(25), rung(15), rung(5)}, 25, lengthWidth);
    EXPECT_EQ(both.codex, rung(20));
    EXPECT_EQ(both.claude, rung(15));
    // Nothing fits: the last index both have.
    const auto narrow = LimitsFooterRungs::pick({rung(40), rung(30), rung(20)}, {rung(25), rung(15)}, 1, lengthWidth);
    EXPECT_EQ(narrow.codex, rung(30));
    EXPECT_EQ(narrow.claude, rung(15));
    // A provider without rungs gets no line, and the other still falls back to its own last rung.
    const auto alone = LimitsFooterRungs::pick({}, {rung(25), rung(15)}, 1, lengthWidth);
    EXPECT_FALSE(alone.codex);
    EXPECT_EQ(alone.claude, rung(15));
}

} // namespace
