/*
 * Checks how a language code is matched to a dictionary name and how words are judged by installed
 * dictionaries. The matching is a table over a static function and needs nothing from the machine.
 * The judging asks a real Enchant checker, so it first asserts that an English and a Russian
 * dictionary are there and then compares the ranges it reports.
 */
#include "Platform/spelling/EnchantSpellChecker.h"

#include <gtest/gtest.h>

using namespace ferrick::platform;

namespace {

// One row: the dictionary names on offer, the code asked for, and the name expected back, or
// nullopt when none fits.
struct MatchCase {
    const char *name;
    QStringList available;
    const char *code;
    std::optional<QString> match;
};

class SpellLanguageMatchTest : public testing::TestWithParam<MatchCase>
{};

// The rows show the rule: an entry fits if it equals the code or continues it with an underscore
// or a hyphen. So en takes en_GB but not enm, and of two fitting entries the earlier one wins.
TEST_P(SpellLanguageMatchTest, TakesTheFirstEntryOfTheLanguage)
{
    const MatchCase &row = GetParam();
    EXPECT_EQ(SpellChecker::matchingLanguage(row.available, QString::fromUtf8(row.code)), row.match);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SpellLanguageMatchTest,
    testing::Values(
        MatchCase{"Exact", {QStringLiteral("en")}, "en", QStringLiteral("en")},
        MatchCase{"Underscore", {QStringLiteral("de_DE"), QStringLiteral("ru_RU")}, "ru", QStringLiteral("ru_RU")},
        MatchCase{"Hyphen", {QStringLiteral("en-GB")}, "en", QStringLiteral("en-GB")},
        MatchCase{"FirstWins", {QStringLiteral("en_GB"), QStringLiteral("en_US")}, "en", QStringLiteral("en_GB")},
        MatchCase{"PrefixOfALongerCodeIsNot", {QStringLiteral("enm")}, "en", std::nullopt},
        MatchCase{"NoneAvailable", {}, "en", std::nullopt}),
    [](const testing::TestParamInfo<MatchCase> &info) { return info.param.name; });

// The Debian dictionaries the install script brings (hunspell-en-us, hunspell-ru).
TEST(EnchantSpellCheckerTest, JudgesWordsByTheInstalledDictionaries)
{
    EnchantSpellChecker checker;
    const QStringList available = checker.availableLanguages();
    // Fatal on purpose: a language without a dictionary flags nothing, so the checks for correct
    // words would pass without having tested anything.
    ASSERT_TRUE(SpellChecker::matchingLanguage(available, QStringLiteral("en")).has_value()) << available.join(u',').toStdString();
    ASSERT_TRUE(SpellChecker::matchingLanguage(available, QStringLiteral("ru")).has_value()) << available.join(u',').toStdString();

    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("hello world"), 0, QStringLiteral("en")), std::nullopt);
    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("привет"), 0, QStringLiteral("ru")), std::nullopt);
    // A range is a start and a length, so {0, 6} covers the whole six-letter word.
    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("ghbdtn"), 0, QStringLiteral("en")), (TextRange{0, 6}));
    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("ghbdtn"), 0, QStringLiteral("ru")), (TextRange{0, 6}));
    // The first unknown word after the offset, in UTF-16 units; punctuation is no word.
    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("hello, wrld and xqzt"), 0, QStringLiteral("en")),
              (TextRange{7, 4}));
    // wrld takes up units 7 to 10, so a search from 12, the start of "and", skips it and finds
    // xqzt at 16.
    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("hello, wrld and xqzt"), 12, QStringLiteral("en")),
              (TextRange{16, 4}));
    // All of them in one pass, a word met again judged as the first time.
    EXPECT_EQ(checker.misspellings(QStringLiteral("hello, wrld and xqzt, wrld hello"), QStringLiteral("en")),
              (std::vector<TextRange>{{7, 4}, {16, 4}, {22, 4}}));
    EXPECT_EQ(checker.misspellings(QStringLiteral("привет мир"), QStringLiteral("ru")), std::vector<TextRange>{});
    // A language without a dictionary finds nothing to flag.
    EXPECT_EQ(checker.firstMisspelling(QStringLiteral("xqzt"), 0, QStringLiteral("zz")), std::nullopt);
    EXPECT_EQ(checker.misspellings(QStringLiteral("xqzt"), QStringLiteral("zz")), std::vector<TextRange>{});
    // Asks only that the word is among the suggestions, since their order and number depend on the
    // dictionary.
    EXPECT_TRUE(checker.suggestions(QStringLiteral("wrld"), QStringLiteral("en")).contains(QStringLiteral("world")));
}

} // namespace
