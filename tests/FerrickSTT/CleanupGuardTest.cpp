/*
 * Pins down the rules by which a model's reply is accepted as a cleaned-up version of the dictated
 * text or rejected with a reason. The table feeds input and reply pairs to the verdict, while the
 * later tests check the parts it can be built from: word counts, the share of Cyrillic letters, a
 * normal form that folds spelling and script, and the edit distance between such forms.
 */
#include "FerrickSTT/CleanupGuard.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

struct VerdictCase {
    const char *name;
    QString input;
    QString output;
    GuardVerdict expected;
};

// GoogleTest finds this overload by argument type and prints the row name on failure instead of
// the raw bytes of the struct.
void PrintTo(const VerdictCase &row, std::ostream *out) { *out << row.name; }

class CleanupGuardVerdict : public ::testing::TestWithParam<VerdictCase>
{
};

} // namespace

TEST_P(CleanupGuardVerdict, JudgesTheReply)
{
    EXPECT_EQ(CleanupGuard::verdict(GetParam().input, GetParam().output), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CleanupGuardVerdict,
    ::testing::Values(
        VerdictCase{"EmptyReply", u("hello there"), u(""), GuardVerdict::Empty},
        VerdictCase{"ReplyWithoutWords", u("hello there"), u("... !"), GuardVerdict::Empty},
        VerdictCase{"ThreeOfFiveWordsPass", u("one two three four five"), u("one two three"), GuardVerdict::Accepted},
        VerdictCase{"SevenOfFiveWordsPass", u("one two three four five"), u("one two three four five three three"),
                    GuardVerdict::Accepted},
        VerdictCase{"TwoOfFiveWordsFail", u("one two three four five"), u("one two"), GuardVerdict::Length},
        VerdictCase{"EightOfFiveWordsFail", u("one two three four five"), u("one two three four five one two three"),
                    GuardVerdict::Length},
        VerdictCase{"InputWithoutWords", u("?!"), u("hello"), GuardVerdict::Length},
        VerdictCase{"NumbersAreWordsButNotContent", u("call 42 now"), u("call 4-2 now"), GuardVerdict::Accepted},
        VerdictCase{"PunctuationOnly", u("Send the report to Anna"), u("Send the report to Anna."),
                    GuardVerdict::Accepted},
        VerdictCase{"InventedReply", u("Send the report to Anna"), u("I cannot help with that request."),
                    GuardVerdict::Unsupported},
        VerdictCase{"ShortWordsAreNotContent", u("ok so in to"), u("ok, so in to"), GuardVerdict::Accepted},
        VerdictCase{"InputWithoutContentWords", u("ok in to so"), u("book lamp desk chair"), GuardVerdict::Unsupported},
        VerdictCase{"SpellingWithinFortyPercent", u("the colour is nice"), u("The color is nice."),
                    GuardVerdict::Accepted},
        VerdictCase{"RussianFullyTransliteratedIsScript", u("привет как дела"), u("privet kak dela"),
                    GuardVerdict::Script},
        VerdictCase{"RussianHalfCyrillicPasses", u("тест тест"), u("тест test"), GuardVerdict::Accepted},
        VerdictCase{"RussianUnderHalfCyrillicIsScript", u("тест тест"), u("тес testt"), GuardVerdict::Script},
        VerdictCase{"RussianWordRewrittenInLatinCountsAsSaid", u("открой воркфлоу сейчас"),
                    u("Открой workflow сейчас."), GuardVerdict::Accepted},
        VerdictCase{"EnglishInputNeverFailsScript", u("open the workflow"), u("открой воркфлоу"),
                    GuardVerdict::Accepted}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CleanupGuard, NormalFormFoldsSpellingAndScript)
{
    // The normal form is a list of strings, joined here only to make it readable in the
    // comparisons.
    const auto form = [](const char *word) { return CleanupGuard::normalForm(u(word)).join(QString()); };
    EXPECT_EQ(form("Воркфлоу"), u("vorkflou"));
    EXPECT_EQ(form("workflow"), u("vorkflov"));
    EXPECT_EQ(form("dictations"), u("diktations"));
    EXPECT_EQ(form("Hello"), u("helo"));
    EXPECT_EQ(form("Café"), u("kafe"));
    EXPECT_EQ(form("Щёлк"), u("shelk"));
    EXPECT_EQ(form("объём"), u("obem"));
    // The two spellings differ only in their last letter, u against v, so one substitution over
    // eight letters separates the Cyrillic and the Latin form of the word.
    EXPECT_EQ(CleanupGuard::editDistance(CleanupGuard::normalForm(u("vorkflou")), CleanupGuard::normalForm(u("vorkflov"))),
              1);
    // Against an empty form the distance is the length of the other one, here two insertions.
    EXPECT_EQ(CleanupGuard::editDistance({}, QStringList{"a", "b"}), 2);
}

TEST(CleanupGuard, CyrillicShareCountsLettersOnly)
{
    EXPECT_EQ(CleanupGuard::cyrillicShare(u("123 !")), std::nullopt);
    // Two of the four letters are Cyrillic; the digits and spaces do not enter the total. With no
    // letters at all, as above, there is no share rather than zero.
    EXPECT_EQ(CleanupGuard::cyrillicShare(u("аб cd 12")), 0.5);
    // Apostrophes and hyphens split words: don, t, stop, me and 42 make five.
    EXPECT_EQ(CleanupGuard::words(u("don't stop-me 42")), 5);
    EXPECT_EQ(CleanupGuard::words(u("call 42")), 2);
    EXPECT_EQ(CleanupGuard::words(u("call 4-2")), 3);
}
