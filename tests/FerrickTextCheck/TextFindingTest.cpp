/*
 * Pins down the value types that the text check is built on: tokens, spans, findings and finding
 * classes. Offsets and lengths count UTF-16 units, as QString does, and the rows with emoji and
 * combining marks show where that differs from visible characters. A finding only makes sense with
 * the text it was made for, so locating a span and applying a fix both have to refuse a text that
 * no longer fits.
 */
#include "TextCheckTestSupport.h"

#include <gtest/gtest.h>

using namespace ferrick::textcheck;

namespace {

// MARK: Word split

struct WordsCase {
    const char *name;
    QString text;
    QStringList expected; // "text@location+length"
};
void PrintTo(const WordsCase &row, std::ostream *out) { *out << row.name; }

class TokenizerWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(TokenizerWordsTest, SplitsAtTheFourSeparatorsOnly)
{
    // Each token is written with its span, so a wrong offset fails the row even when the words are
    // right.
    QStringList words;
    for (const Token &token : Tokenizer::words(GetParam().text))
        words.append(token.text + QStringLiteral("@%1+%2").arg(token.span.location).arg(token.span.length));
    EXPECT_EQ(words, GetParam().expected);
}

// Space, tab, carriage return and line feed split; a no-break space does not. Punctuation stays on
// its word, so "hello," is 0+6, and the two spaces after it put "world" at 8 without an empty
// token between them. The emoji takes two units, which puts "ok" at 3.
INSTANTIATE_TEST_SUITE_P(
    Rows, TokenizerWordsTest,
    testing::Values(
        WordsCase{"CommaAndTwoSpaces", QStringLiteral("hello,  world"), {QStringLiteral("hello,@0+6"), QStringLiteral("world@8+5")}},
        WordsCase{"EmojiCountsTwoUnits", QStringLiteral("\U0001F600 ok"), {QStringLiteral("\U0001F600@0+2"), QStringLiteral("ok@3+2")}},
        WordsCase{"NoBreakSpaceJoins", QStringLiteral("a\u00A0b"), {QStringLiteral("a\u00A0b@0+3")}},
        WordsCase{"TabAndLineEnds", QStringLiteral("\tfoo\r\n"), {QStringLiteral("foo@1+3")}},
        WordsCase{"OnlyASpace", QStringLiteral(" "), {}},
        WordsCase{"Empty", QString(), {}}),
    [](const testing::TestParamInfo<WordsCase> &info) { return info.param.name; });

struct BareCase {
    const char *name;
    QString text;
    QString bare;
};
void PrintTo(const BareCase &row, std::ostream *out) { *out << row.name; }

class TokenBareTextTest : public testing::TestWithParam<BareCase> {};

TEST_P(TokenBareTextTest, StripsOuterPunctuationAndSymbols)
{
    // The extra parentheses keep the commas inside the braces from being read as macro arguments.
    EXPECT_EQ((Token{GetParam().text, {0, GetParam().text.size()}}.bareText()), GetParam().bare);
}

// Only the ends are stripped, so an inner hyphen stays, and a token made of nothing but
// punctuation becomes empty.
INSTANTIATE_TEST_SUITE_P(Rows, TokenBareTextTest,
                         testing::Values(BareCase{"Guillemets", QStringLiteral("«привет»,"), QStringLiteral("привет")},
                                         BareCase{"Dollar", QStringLiteral("$100"), QStringLiteral("100")},
                                         BareCase{"InnerHyphenStays", QStringLiteral("вообще-то"), QStringLiteral("вообще-то")},
                                         BareCase{"ThreeFullStops", QStringLiteral("..."), QString()}),
                         [](const testing::TestParamInfo<BareCase> &info) { return info.param.name; });

// MARK: Spans

TEST(TextSpanTest, OverlapIsStrictAndSymmetric)
{
    // The results fit one rule: each span must start before the other ends. For 2+0 against 0+4
    // both 2 < 4 and 0 < 2 hold; for 0+0 the second part is 0 < 0 and fails, and two equal empty
    // spans fail the same way.
    const TextSpan a{0, 4};
    EXPECT_FALSE(a.overlaps({4, 3})) << "touching";
    EXPECT_FALSE((TextSpan{4, 3}.overlaps(a)));
    EXPECT_TRUE(a.overlaps({3, 3}));
    EXPECT_TRUE((TextSpan{2, 0}.overlaps(a))) << "empty span inside";
    EXPECT_FALSE((TextSpan{0, 0}.overlaps(a))) << "empty span at the start is not inside";
    EXPECT_FALSE((TextSpan{2, 0}.overlaps({2, 0})));
    // Ordering looks at the location alone, so spans with the same start are equivalent for
    // sorting, yet they are not equal when their lengths differ.
    EXPECT_FALSE((TextSpan{1, 2} < TextSpan{1, 5}) || (TextSpan{1, 5} < TextSpan{1, 2}));
    EXPECT_NE((TextSpan{1, 2}), (TextSpan{1, 5}));
}

struct LocateCase {
    const char *name;
    QString text;
    TextSpan span;
    // No value means that the span cannot be located; an empty string means that an empty span was
    // located.
    std::optional<QString> found;
};
void PrintTo(const LocateCase &row, std::ostream *out) { *out << row.name; }

class LocateSpanTest : public testing::TestWithParam<LocateCase> {};

TEST_P(LocateSpanTest, LocatesOnlyWholeCharacters)
{
    const std::optional<QStringView> found = locate(GetParam().span, GetParam().text);
    // Must stop the test on a mismatch, because the expected value is dereferenced below whenever
    // something was found.
    ASSERT_EQ(found.has_value(), GetParam().found.has_value());
    if (found)
        EXPECT_EQ(found->toString(), *GetParam().found);
}

// An empty span at the very end is valid, but 1+2 in a text of two is not. The last three rows
// would cut a visible character: between the halves of a surrogate pair, between "e" and its
// accent, and inside a joined emoji, where offset 2 is a whole code point boundary and still
// refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, LocateSpanTest,
    testing::Values(LocateCase{"Plain", QStringLiteral("hello world"), {6, 5}, QStringLiteral("world")},
                    LocateCase{"EmptyAtEnd", QStringLiteral("ab"), {2, 0}, QString()},
                    LocateCase{"NegativeLocation", QStringLiteral("ab"), {-1, 1}, std::nullopt},
                    LocateCase{"NegativeLength", QStringLiteral("ab"), {1, -1}, std::nullopt},
                    LocateCase{"PastTheEnd", QStringLiteral("ab"), {1, 2}, std::nullopt},
                    LocateCase{"InsideSurrogatePair", QStringLiteral("\U0001F600x"), {1, 2}, std::nullopt},
                    LocateCase{"BeforeCombiningMark", QStringLiteral("e\u0301x"), {0, 1}, std::nullopt},
                    LocateCase{"InsideEmojiSequence", QStringLiteral("\U0001F469\u200D\U0001F4BB"), {0, 2}, std::nullopt}),
    [](const testing::TestParamInfo<LocateCase> &info) { return info.param.name; });

// MARK: Findings

TEST(TextFindingTest, EqualityLeavesSourceOutAndComparesCanonically)
{
    // The matched texts are "é" as one code point and as "e" plus a combining accent, so a plain
    // comparison of units would call them different.
    EXPECT_EQ(finding(0, 4, FindingClass::spelling, std::nullopt, QStringLiteral("system"), QStringLiteral("caf\u00E9")),
              finding(0, 4, FindingClass::spelling, std::nullopt, QStringLiteral("harper"), QStringLiteral("cafe\u0301")));
    // No replacement means that there is nothing to offer, while an empty one deletes the span;
    // the two must not compare equal.
    EXPECT_NE(finding(0, 4, FindingClass::spelling, std::nullopt), finding(0, 4, FindingClass::spelling, QString()));
    EXPECT_NE(finding(0, 4, FindingClass::spelling), finding(0, 4, FindingClass::grammar));
}

TEST(TextFindingTest, ApplyReplacesOnlyWhileTheTextStillReadsTheSame)
{
    // The span 4+4 is the second "the " with its trailing space, so removing it leaves "the cat"
    // with single spacing.
    const TextFinding doubled = finding(4, 4, FindingClass::doubledWord, QString(), {}, QStringLiteral("the "));
    EXPECT_EQ(doubled.apply(QStringLiteral("the the cat")), QStringLiteral("the cat"));
    // At 4+4 this text reads "cat ", not the matched "the ", so the fix no longer belongs there.
    EXPECT_EQ(doubled.apply(QStringLiteral("the cat cat")), std::nullopt) << "edited";
    EXPECT_EQ(doubled.apply(QStringLiteral("the")), std::nullopt) << "past the end";
    EXPECT_EQ(finding(4, 4, FindingClass::doubledWord, std::nullopt, {}, QStringLiteral("the ")).apply(QStringLiteral("the the cat")),
              std::nullopt)
        << "no replacement";
    // Only the location moves, from 4 to 14; the length and the matched text stay.
    const TextFinding moved = doubled.offsetBy(10);
    EXPECT_EQ(moved.span, (TextSpan{14, 4}));
    EXPECT_EQ(moved.matchedText, doubled.matchedText);
}

TEST(FindingClassTest, RawValuesRoundTripInDeclarationOrder)
{
    // The count and the two ends fix the list, so adding a class or reordering the ends has to be
    // reflected here.
    ASSERT_EQ(allFindingClasses().size(), 9u);
    for (const FindingClass klass : allFindingClasses())
        EXPECT_EQ(findingClassFromRaw(rawValue(klass)), klass);
    EXPECT_EQ(rawValue(allFindingClasses().front()), QStringLiteral("spelling"));
    EXPECT_EQ(rawValue(allFindingClasses().back()), QStringLiteral("grammar"));
    // Raw values are case-sensitive, and an unknown one gives no class instead of a default.
    EXPECT_EQ(findingClassFromRaw(QStringLiteral("Spelling")), std::nullopt);
}

} // namespace
