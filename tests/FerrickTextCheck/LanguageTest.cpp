/*
 * Checks how text is split by script, how a language is chosen for the Latin parts, and how words
 * a spell checker rejects become findings. The table tests feed rows of text and expected results
 * through one body each, while plain tests cover what a row cannot show, such as the question put
 * to the detector. FixedDetector stands in for language detection so that segmenting is tested
 * alone, and FakeSpellChecker supplies small word lists under dictionary codes. Positions and
 * lengths count QString's UTF-16 units.
 */
#include "TextCheckTestSupport.h"

#include "FerrickTextCheck/SystemCheckSource.h"
#include "FerrickTextCheck/TextCheckLanguage.h"
#include "Platform/fake/FakeSpellChecker.h"

#include <gtest/gtest.h>

using namespace ferrick::textcheck;
using ferrick::platform::FakeSpellChecker;

namespace {

using L = TextCheckLanguage;

/// Answers a fixed language (or none) and records what it was asked.
class FixedDetector final : public LanguageDetecting
{
public:
    explicit FixedDetector(std::optional<L> answer)
        : m_answer(answer)
    {
    }
    std::optional<L> detectLanguage(const QString &text, const std::vector<L> &candidates) const override
    {
        // Recording happens inside a const method, so the list has to be mutable. The text and
        // candidates are copied, which lets a test read them after the segmenter is gone.
        asked.push_back({text, candidates});
        return m_answer;
    }
    mutable std::vector<std::pair<QString, std::vector<L>>> asked;

private:
    std::optional<L> m_answer;
};

// One row for the segmenter: the candidates offered, the detector's fixed answer and the segments
// expected. Each expected segment is a {location, length} pair with its language.
struct SegmentCase {
    const char *name;
    QString text;
    std::vector<L> candidates;
    std::optional<L> detected;
    std::vector<TextLanguageSegment> expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name on
// failure, instead of the raw bytes of the struct.
void PrintTo(const SegmentCase &row, std::ostream *out) { *out << row.name; }

class ScriptLanguageSegmenterTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(ScriptLanguageSegmenterTest, CutsRunsOfScripts)
{
    // The detector gives the same answer whatever the text, so any other language in the result
    // comes from the segmenter's own rules.
    const ScriptLanguageSegmenter segmenter(std::make_shared<FixedDetector>(GetParam().detected));
    EXPECT_EQ(segmenter.segments(GetParam().text, GetParam().candidates), GetParam().expected);
}

// The order matters: English is the first Latin candidate, so it is the one used when the detector
// has no answer.
const std::vector<L> all{L::en, L::es, L::de, L::ru};

// A run keeps the punctuation and spaces that follow it: in "привет, hello" six letters, a comma
// and a space give {0, 8}, and Latin starts at 8. A leading quote also joins its run. Text in a
// script with no candidate yields no segment, and a detector answer outside the candidates is not
// used: with only English offered, the answer es still gives en. Letters neither Latin nor basic
// Cyrillic go the Latin way, so the Greek row ends as English. Row names become test names, so
// they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rows, ScriptLanguageSegmenterTest,
    testing::Values(
        SegmentCase{"CyrillicThenLatin", QStringLiteral("привет, hello"), all, L::de, {{{0, 8}, L::ru}, {{8, 5}, L::de}}},
        SegmentCase{"LatinThenCyrillic", QStringLiteral("hello мир"), {L::en, L::ru}, L::en, {{{0, 6}, L::en}, {{6, 3}, L::ru}}},
        SegmentCase{"NoLetters", QStringLiteral("12:30 !!!"), all, L::en, {}},
        SegmentCase{"OnlyRussianLeavesLatinOut", QStringLiteral("hello"), {L::ru}, L::en, {}},
        SegmentCase{"OnlyEnglishLeavesCyrillicOut", QStringLiteral("привет hello"), {L::en}, L::es, {{{7, 5}, L::en}}},
        SegmentCase{"UndecidedFallsBackToTheFirstLatin", QStringLiteral("ok"), {L::en, L::es, L::de}, std::nullopt,
                    {{{0, 2}, L::en}}},
        SegmentCase{"QuotesBelongToTheRun", QStringLiteral("\u201cпривет\u201d"), all, std::nullopt, {{{0, 8}, L::ru}}},
        SegmentCase{"GreekAndCyrillicExtendedBAreOther", QStringLiteral("\u03B1\u03B2 \uA641"), all, std::nullopt,
                    {{{0, 4}, L::en}}},
        SegmentCase{"NoCandidates", QStringLiteral("hello"), {}, L::en, {}}),
    [](const testing::TestParamInfo<SegmentCase> &info) { return info.param.name; });

// The Cyrillic run needs no detection, so one call is expected, holding just the Latin run "hola"
// and the candidates without Russian, in their original order.
TEST(ScriptLanguageSegmenterTest, AsksTheDetectorAboutLatinCandidatesOnly)
{
    auto detector = std::make_shared<FixedDetector>(L::es);
    ScriptLanguageSegmenter(detector).segments(QStringLiteral("привет hola"), all);
    ASSERT_EQ(detector->asked.size(), 1u);
    EXPECT_EQ(detector->asked.front().first, QStringLiteral("hola"));
    EXPECT_EQ(detector->asked.front().second, (std::vector<L>{L::en, L::es, L::de}));
}

// MARK: Dictionary detection

struct DetectCase {
    const char *name;
    QString text;
    std::optional<L> expected;
};
void PrintTo(const DetectCase &row, std::ostream *out) { *out << row.name; }

class DictionaryLanguageDetectorTest : public testing::TestWithParam<DetectCase> {};

// "is" stands in both the English and the German list on purpose. "the house is" scores 3 for
// English against 1 for German, while "is" alone scores 1 for both, and such a tie must give no
// language.
TEST_P(DictionaryLanguageDetectorTest, TheDictionaryAcceptingMostWordsWins)
{
    FakeSpellChecker checker;
    // The lists are stored under dictionary codes, some with a region, yet the detector is asked
    // about plain languages: L::en has to be answered from en_US.
    checker.words[QStringLiteral("en_US")] = {QStringLiteral("the"), QStringLiteral("house"), QStringLiteral("is")};
    checker.words[QStringLiteral("es")] = {QStringLiteral("la"), QStringLiteral("casa"), QStringLiteral("es")};
    checker.words[QStringLiteral("de_DE")] = {QStringLiteral("das"), QStringLiteral("haus"), QStringLiteral("is")};
    EXPECT_EQ(DictionaryLanguageDetector(checker).detectLanguage(GetParam().text, {L::en, L::es, L::de}),
              GetParam().expected);
}

// A language need not accept every word to win: in "das haus isst" German knows two of three and
// the others none. Text without a word, such as "12 !", gives no answer.
INSTANTIATE_TEST_SUITE_P(Rows, DictionaryLanguageDetectorTest,
                         testing::Values(DetectCase{"English", QStringLiteral("the house is"), L::en},
                                         DetectCase{"Spanish", QStringLiteral("la casa es"), L::es},
                                         DetectCase{"GermanWithOneTypo", QStringLiteral("das haus isst"), L::de},
                                         DetectCase{"TieGivesNone", QStringLiteral("is"), std::nullopt},
                                         DetectCase{"NoWordGivesNone", QStringLiteral("12 !"), std::nullopt}),
                         [](const testing::TestParamInfo<DetectCase> &info) { return info.param.name; });

TEST(DictionaryLanguageDetectorTest, LanguagesWithoutADictionaryNeverWin)
{
    FakeSpellChecker checker;
    checker.words[QStringLiteral("en_US")] = {QStringLiteral("hello")};
    // Spanish comes first among the candidates but has no dictionary here, so being first must not
    // help it. A word nobody accepts gives no language, because zero accepted words is no win, and
    // an empty candidate list gives none either.
    EXPECT_EQ(DictionaryLanguageDetector(checker).detectLanguage(QStringLiteral("hello"), {L::es, L::en}), L::en);
    EXPECT_EQ(DictionaryLanguageDetector(checker).detectLanguage(QStringLiteral("xyz"), {L::es, L::en}), std::nullopt);
    EXPECT_EQ(DictionaryLanguageDetector(checker).detectLanguage(QStringLiteral("hello"), {}), std::nullopt);
}

// MARK: System spell checker

TEST(SystemCheckSourceTest, EveryRejectedWordIsAMisspellingWithoutAFix)
{
    FakeSpellChecker checker;
    // The list holds "i" in lower case while the text has "I", so the expected findings also show
    // that a capital does not make a known word a misspelling.
    checker.words[QStringLiteral("en_US")] = {QStringLiteral("i"), QStringLiteral("has"), QStringLiteral("a")};
    const std::vector<TextFinding> found =
        SystemCheckSource(checker).findings(QStringLiteral("I has a speling eror"), L::en);
    EXPECT_EQ(describe(found), (QStringList{QStringLiteral("spelling@8+7|speling"), QStringLiteral("spelling@16+4|eror")}));
    for (const TextFinding &finding : found) {
        EXPECT_EQ(finding.message, QStringLiteral("misspelled word"));
        EXPECT_EQ(finding.source, QStringLiteral("system"));
    }
    // A language without a dictionary must stay silent; treating a missing dictionary as an empty
    // one would mark every word as wrong.
    EXPECT_TRUE(SystemCheckSource(checker).findings(QStringLiteral("speling"), L::fr).empty()) << "no dictionary";
    EXPECT_TRUE(SystemCheckSource(checker).findings(QString(), L::en).empty());
}

TEST(TextCheckLanguageTest, RawValuesAndLists)
{
    // Each language must survive the trip to its raw value and back, and its spell checker code
    // must be that same raw value. A new language is covered once allTextCheckLanguages() lists
    // it.
    for (const L language : allTextCheckLanguages()) {
        EXPECT_EQ(textCheckLanguageFromRaw(rawValue(language)), language);
        EXPECT_EQ(spellCheckerCode(language), rawValue(language));
    }
    // Raw values are matched with case, so "EN" is not English. The lists below are compared as
    // vectors, which fixes their order as well as their contents.
    EXPECT_EQ(textCheckLanguageFromRaw(QStringLiteral("EN")), std::nullopt);
    EXPECT_EQ(betaLanguages(), (std::vector<L>{L::en, L::es, L::de, L::ru}));
    EXPECT_EQ(releaseLanguages(), (std::vector<L>{L::en, L::es, L::de, L::ru, L::fr, L::pt}));
}

} // namespace
