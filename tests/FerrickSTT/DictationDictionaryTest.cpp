/*
 * Checks how a list of heard-to-written corrections rewrites dictated text, and how the list is
 * built, edited and stored. The table rows all run through one parameterised test, which builds a
 * dictionary from the row's pairs, applies it to the row's text and compares the whole result. The
 * plain tests after the tables cover the built-in names, the trimming and refusal of input,
 * removal by id, and the JSON round trip.
 */
#include "FerrickSTT/BuiltInDictationNames.h"
#include "FerrickSTT/DictationDictionary.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

struct ApplyCase {
    // Also becomes part of the generated test name, so it must be unique within its table and made
    // of letters, digits or underscores.
    const char *name;
    std::vector<std::pair<QString, QString>> pairs;
    QString text;
    QString expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// ApplyCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ApplyCase &row, std::ostream *out) { *out << row.name; }

class DictationDictionaryApply : public ::testing::TestWithParam<ApplyCase>
{
};

// Keeps the pairs in the order given, which the rows about ties and about either order rely on.
DictationDictionary dictionaryOf(const std::vector<std::pair<QString, QString>> &pairs)
{
    DictationDictionary d;
    for (const auto &[heard, written] : pairs)
        d.add({QUuid::createUuid(), heard, written});
    return d;
}

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

TEST_P(DictationDictionaryApply, CorrectsWholeWordsOnly)
{
    EXPECT_EQ(dictionaryOf(GetParam().pairs).apply(GetParam().text), GetParam().expected);
}

// These rows fix the matching rules. "teh" stays in "tehcat" because a letter follows it, while
// "TEH" becomes "The": just the first letter's case carries over. In "new york city, new jersey"
// both "new" and "new york" match at the start and the longer one gives "NYC"; at "new jersey" the
// short one alone fits and gives "old".
INSTANTIATE_TEST_SUITE_P(
    English, DictationDictionaryApply,
    ::testing::Values(
        ApplyCase{"EmptyListKeepsWhiteSpace", {}, u("  teh\n cat "), u("  teh\n cat ")},
        ApplyCase{"Lower", {{u("teh"), u("the")}}, u("teh cat"), u("the cat")},
        ApplyCase{"CapitalStartsTheCorrection", {{u("teh"), u("the")}}, u("Teh cat"), u("The cat")},
        ApplyCase{"AllCapitalsGiveOneCapital", {{u("teh"), u("the")}}, u("TEH"), u("The")},
        ApplyCase{"NotInsideAWord", {{u("teh"), u("the")}}, u("tehcat unteh"), u("tehcat unteh")},
        ApplyCase{"WrittenCapitalsAreKept", {{u("ai"), u("AI")}}, u("Ai is here"), u("AI is here")},
        ApplyCase{"ApostropheAfterIsPartOfTheWord", {{u("cat"), u("dog")}}, u("cat's cat, cat"), u("cat's dog, dog")},
        ApplyCase{"DigitsArePartOfTheWord", {{u("mp3"), u("MP3")}}, u("mp3 mp34"), u("MP3 mp34")},
        ApplyCase{"EitherApostropheMatches", {{u("don't"), u("do not")}}, u("don't don\u2019t"), u("do not do not")},
        ApplyCase{"CurlyApostropheInHeard", {{u("don\u2019t"), u("do not")}}, u("don't"), u("do not")},
        ApplyCase{"LongestMatchWins", {{u("new"), u("old")}, {u("new york"), u("NYC")}}, u("new york city, new jersey"),
                  u("NYC city, old jersey")},
        ApplyCase{"LongestMatchWinsInEitherOrder", {{u("new york"), u("NYC")}, {u("new"), u("old")}}, u("new york"),
                  u("NYC")},
        ApplyCase{"PhraseNeedsTheExactSeparators", {{u("new york"), u("NYC")}}, u("new  york new-york"),
                  u("new  york new-york")},
        ApplyCase{"EarlierOfEqualPairsWins", {{u("colour"), u("color")}, {u("colour"), u("hue")}}, u("colour"),
                  u("color")},
        ApplyCase{"HeardLongerThanTheTextIsSkipped", {{u("teh cat"), u("x")}}, u("teh"), u("teh")}),
    [](const auto &info) { return std::string(info.param.name); });

// The same rules outside ASCII. In the last row the first letter carries a combining accent and so
// counts as another character; the pair for the bare letter changes the second one alone.
INSTANTIATE_TEST_SUITE_P(
    Russian, DictationDictionaryApply,
    ::testing::Values(
        ApplyCase{"CyrillicWord", {{u("превед"), u("привет")}}, u("превед, мир"), u("привет, мир")},
        ApplyCase{"CyrillicCapitalStartsTheCorrection", {{u("превед"), u("привет")}}, u("Превед мир"),
                  u("Привет мир")},
        ApplyCase{"CyrillicCaseInsensitive", {{u("Ондрел"), u("Ondrel")}}, u("ОНДРЕЛ"), u("Ondrel")},
        ApplyCase{"NotInsideACyrillicWord", {{u("кот"), u("пёс")}}, u("котёнок и кот."), u("котёнок и пёс.")},
        ApplyCase{"CombiningMarkStaysWithItsLetter", {{u("е"), u("ё")}}, u("е\u0301 е"), u("е\u0301 ё")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BuiltInDictationNames, CorrectTheMisheardNames)
{
    DictationDictionary builtIn{BuiltInDictationNames::replacements()};
    // The exact count ties this test to the built-in list, so adding or dropping a pair there
    // means changing the number here.
    ASSERT_EQ(builtIn.count(), 9u);
    EXPECT_EQ(builtIn.apply(u("Открой Ондрел")), u("Открой Ondrel"));
    EXPECT_EQ(builtIn.apply(u("ондль")), u("Ondrel"));
    // The heard side may span two words: "voca lith" is replaced as one phrase.
    EXPECT_EQ(builtIn.apply(u("voca lith и Вокализ")), u("Vocalith и Vocalith"));
    // Equal addresses show that repeated calls return a reference to one lasting list, not a fresh
    // copy.
    EXPECT_EQ(&BuiltInDictationNames::replacements(), &BuiltInDictationNames::replacements());
}

TEST(DictationReplacement, CreateTrimsAndRefusesUnusableInput)
{
    const auto pair = DictationReplacement::create(u("  teh "), u("the\n"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->heard, u("teh"));
    EXPECT_EQ(pair->written, u("the"));
    EXPECT_FALSE(pair->id.isNull());
    // Heard and written are compared with case, so a pair that differs just in capitals is
    // accepted.
    EXPECT_TRUE(DictationReplacement::create(u("Teh"), u("teh")));
    // The comparison comes after trimming: " teh " becomes "teh", equal to the heard side, and the
    // pair is refused.
    EXPECT_FALSE(DictationReplacement::create(u("teh"), u(" teh ")));
    EXPECT_FALSE(DictationReplacement::create(u(" \n"), u("the")));
    EXPECT_FALSE(DictationReplacement::create(u("teh"), u("   ")));
}

TEST(DictationDictionary, RemoveTakesEveryPairWithTheIdAndKeepsTheOrder)
{
    const QUuid twice = QUuid::createUuid();
    DictationDictionary d;
    d.add({twice, u("a"), u("b")});
    d.add({QUuid::createUuid(), u("c"), u("d")});
    d.add({twice, u("e"), u("f")});
    d.add({QUuid::createUuid(), u("g"), u("h")});
    // A copy to compare with, since removing an unknown id must leave the list equal to what it
    // was.
    const DictationDictionary before = d;
    d.remove(QUuid::createUuid());
    EXPECT_EQ(d, before);
    d.remove(twice);
    ASSERT_EQ(d.count(), 2u);
    EXPECT_EQ(d.replacements[0].heard, u("c"));
    EXPECT_EQ(d.replacements[1].heard, u("g"));
}

TEST(DictationDictionary, EncodedFormDecodesToTheSameList)
{
    DictationDictionary d = dictionaryOf({{u("teh"), u("the")}, {u("новый йорк"), u("Нью-Йорк")}});
    const QByteArray data = d.encode();
    EXPECT_TRUE(data.startsWith(R"({"replacements":[{)")) << data.constData();
    EXPECT_EQ(DictationDictionary::decode(data), d);
    // One unreadable id makes the whole decode fail; the pair is not silently skipped.
    EXPECT_EQ(DictationDictionary::decode(R"({"replacements":[{"id":"not-a-uuid","heard":"a","written":"b"}]})"),
              std::nullopt);
}
