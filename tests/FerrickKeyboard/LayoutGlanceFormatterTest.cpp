/*
 * Checks the short text shown for a layout, one row per rule. A known id decides the text whatever
 * the name says; otherwise it comes from the first two letters of the name in upper case, or is a
 * question mark when the name has no letters.
 */
#include "FerrickKeyboard/LayoutGlanceFormatter.h"

#include <gtest/gtest.h>

using namespace ferrick;

namespace {

struct PillCase {
    const char *name;
    const char *id;
    const char *localizedName;
    const char *pill;
};

class LayoutGlanceFormatterTest : public testing::TestWithParam<PillCase>
{};

TEST_P(LayoutGlanceFormatterTest, GivesTheShortText)
{
    const PillCase &row = GetParam();
    // Both strings are decoded as UTF-8, since some rows hold Cyrillic, Japanese and the German
    // sharp s.
    EXPECT_EQ(keyboard::LayoutGlanceFormatter::pill({QString::fromUtf8(row.id), QString::fromUtf8(row.localizedName)}),
              QString::fromUtf8(row.pill));
}

// The letters are picked before they are put in upper case, so "ßa" grows to the three letters
// "SSA". Marks between letters are skipped, which turns "U.S." into "US".
INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutGlanceFormatterTest,
    testing::Values(PillCase{"KnownEnglishWhateverItsName", "us", "Whatever", "EN"},
                    PillCase{"KnownRussian", "ru", "Russian", "RU"},
                    PillCase{"VariantIsNotInTheTable", "ru(mac)", "Russian (Macintosh)", "RU"},
                    PillCase{"GermanFromItsName", "de", "German", "GE"},
                    PillCase{"FullStopsAreNoLetters", "us(intl)", "U.S. International – PC", "US"},
                    PillCase{"OnlyDigitsGiveQuestionMark", "x", "123 45", "?"},
                    PillCase{"EmptyNameGivesQuestionMark", "x", "", "?"},
                    PillCase{"ScriptWithoutCaseStaysAsItIs", "jp", "日本語", "日本"},
                    PillCase{"CapitalOfTwoLetters", "de(sz)", "ßa", "SSA"},
                    PillCase{"CyrillicUpperCase", "ua", "українська", "УК"}),
    [](const testing::TestParamInfo<PillCase> &info) { return info.param.name; });

} // namespace
