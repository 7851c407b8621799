/*
 * Pins the exact scores of the fuzzy matcher with one table of query, target and expected score.
 * The numbers matter because search results are ranked by them, so a changed bonus can reorder
 * what a user sees.
 */
#include "FerrickClipboard/ClipboardFuzzyMatch.h"

#include <gtest/gtest.h>

using namespace ferrick::clipboard;

namespace {

struct ScoreRow {
    const char *name;
    QString query;
    QString target;
    // Empty means no match, which differs from 0: an empty query matches any target here with
    // score 0.
    std::optional<int> expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const ScoreRow &row, std::ostream *out) { *out << row.name; }

// Adds nothing to the base class; it gives the table a suite of its own, with each row run as a
// separate test.
class ClipboardFuzzyMatchTest : public ::testing::TestWithParam<ScoreRow>
{
};

TEST_P(ClipboardFuzzyMatchTest, Scores)
{
    EXPECT_EQ(ClipboardFuzzyMatch::score(GetParam().query, GetParam().target), GetParam().expected);
}

// The rows can be read against each other. One character matched at the start scores 8 (the
// decomposed row, where the query composes to a single é). A further match after a gap adds 1, so
// "ac" in "abc" gives 9 and "hlo" in "hello" gives 10. Moving "abc" one place right drops 17 to
// 12, and beyond the fifth place to 8.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipboardFuzzyMatchTest,
    ::testing::Values(ScoreRow{"exact", QStringLiteral("abc"), QStringLiteral("abc"), 17},
                      ScoreRow{"upper_case_query", QStringLiteral("ABC"), QStringLiteral("abc"), 17},
                      ScoreRow{"one_skipped_at_start", QStringLiteral("abc"), QStringLiteral("xabc"), 12},
                      ScoreRow{"gap_in_the_middle", QStringLiteral("ac"), QStringLiteral("abc"), 9},
                      ScoreRow{"wrong_order", QStringLiteral("cb"), QStringLiteral("abc"), std::nullopt},
                      ScoreRow{"no_start_bonus_past_five", QStringLiteral("abc"), QStringLiteral("xxxxxxabc"), 8},
                      ScoreRow{"hlo_in_hello", QStringLiteral("hlo"), QStringLiteral("hello"), 10},
                      ScoreRow{"empty_query", QString(), QStringLiteral("anything"), 0},
                      ScoreRow{"empty_query_empty_target", QString(), QString(), 0},
                      ScoreRow{"empty_target", QStringLiteral("a"), QString(), std::nullopt},
                      ScoreRow{"query_longer_than_target", QStringLiteral("abcd"), QStringLiteral("abc"), std::nullopt},
                      ScoreRow{"decomposed_matches_composed", QStringLiteral("e\u0301"), QStringLiteral("\u00E9t\u00E9"), 8},
                      ScoreRow{"cyrillic_case", QStringLiteral("ПРИ"), QStringLiteral("привет"), 17},
                      ScoreRow{"accent_is_a_different_character", QStringLiteral("e"), QStringLiteral("\u00E9"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
