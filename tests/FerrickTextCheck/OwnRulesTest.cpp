/*
 * Runs the Russian writing rules over short texts and compares their findings, written out as
 * strings, with the expected ones. One parameterized body serves four tables: sentence starts,
 * proper nouns, doubled words and fillers. Each string reads
 * class@location+length→replacement|covered text; an empty replacement after the arrow means
 * deletion. The whole RuleSource runs on each row, so a new text must not trip a rule from another
 * table, for example by starting in lower case. Two plain tests then cover the other languages and
 * applying a finding.
 */
#include "TextCheckTestSupport.h"

#include "FerrickTextCheck/OwnRules.h"

#include <gtest/gtest.h>

using namespace ferrick::textcheck;

namespace {

struct RuleCase {
    const char *name;
    QString text;
    QStringList expected; // describe() of each finding, in source order
};
void PrintTo(const RuleCase &row, std::ostream *out) { *out << row.name; }

class OwnRulesTest : public testing::TestWithParam<RuleCase> {};

TEST_P(OwnRulesTest, FindsWhatTheRulesDescribe)
{
    // The language is fixed to Russian because RuleSource finds nothing for the others.
    // QStringList equality also checks the order and number of findings.
    EXPECT_EQ(describe(RuleSource().findings(GetParam().text, TextCheckLanguage::ru)), GetParam().expected);
}


// A finding covers the word with its attached punctuation, so "привет." is 0+7 and its replacement
// keeps the full stop. A stop, an ellipsis or "?!" makes the next word a start: in "Так… мир?!
// тут" that gives 5+5 and 11+3. A stop followed by a closing parenthesis does not. Words with a
// capital further in, such as "iPhone", and a word opening with a quote are left alone even at a
// start.
INSTANTIATE_TEST_SUITE_P(
    SentenceCase, OwnRulesTest,
    testing::Values(
        RuleCase{"EveryStartAfterAFullStop", QStringLiteral("привет. мир"),
                 {QStringLiteral("sentenceCaseStart@0+7→Привет.|привет."), QStringLiteral("sentenceCaseStart@8+3→Мир|мир")}},
        RuleCase{"CommaIsNoEnd", QStringLiteral("привет, мир"), {QStringLiteral("sentenceCaseStart@0+7→Привет,|привет,")}},
        RuleCase{"ParenthesisAfterStopIsNoEnd", QStringLiteral("Да (так.) мир"), {}},
        RuleCase{"EllipsisAndQuestionBang", QStringLiteral("Так… мир?! тут"),
                 {QStringLiteral("sentenceCaseStart@5+5→Мир?!|мир?!"), QStringLiteral("sentenceCaseStart@11+3→Тут|тут")}},
        RuleCase{"InternalCapitalsAndQuotes", QStringLiteral("iPhone. eBay. «привет 1-й"), {}}),
    [](const testing::TestParamInfo<RuleCase> &info) { return info.param.name; });

// Any spelling other than the canonical one is reported, all capitals included. The span takes in
// attached punctuation, but the replacement carries over only what trails, such as the comma in
// "Ondrel,"; for «ondrel» the span is 8 long and the replacement is the bare name.
INSTANTIATE_TEST_SUITE_P(
    ProperNouns, OwnRulesTest,
    testing::Values(RuleCase{"TrailingCommaStays", QStringLiteral("Это ondrel, да"),
                             {QStringLiteral("properNounLowercase@4+7→Ondrel,|ondrel,")}},
                    RuleCase{"Capitals", QStringLiteral("Это ONDREL"), {QStringLiteral("properNounLowercase@4+6→Ondrel|ONDREL")}},
                    RuleCase{"Canonical", QStringLiteral("Это Ondrel"), {}},
                    RuleCase{"QuotesNotCarried", QStringLiteral("Это «ondrel»"),
                             {QStringLiteral("properNounLowercase@4+8→Ondrel|«ondrel»")}}),
    [](const testing::TestParamInfo<RuleCase> &info) { return info.param.name; });

// Words are compared without case or punctuation, and the replacement is the first word with its
// own punctuation. Pairs do not overlap: three equal words give one finding at 0+7, four give a
// second at 8+7. Deliberate repeats such as "да да" and "всё всё" are exempt, but "все" is not, so
// "ё" and "е" must stay distinct there. The two encodings of "ё" must still match each other, and
// repeated dashes are not words.
INSTANTIATE_TEST_SUITE_P(
    DoubledWords, OwnRulesTest,
    testing::Values(RuleCase{"Pair", QStringLiteral("Это это"), {QStringLiteral("doubledWord@0+7→Это|Это это")}},
                    RuleCase{"PunctuationKeptFromTheFirst", QStringLiteral("Это, это."),
                             {QStringLiteral("doubledWord@0+9→Это,|Это, это.")}},
                    RuleCase{"ThreeGiveOne", QStringLiteral("Это это это"), {QStringLiteral("doubledWord@0+7→Это|Это это")}},
                    RuleCase{"FourGiveTwo", QStringLiteral("Это это это это"),
                             {QStringLiteral("doubledWord@0+7→Это|Это это"), QStringLiteral("doubledWord@8+7→это|это это")}},
                    RuleCase{"EmphaticRepeats", QStringLiteral("Очень очень да да всё всё"), {}},
                    RuleCase{"VseIsNoEmphaticRepeat", QStringLiteral("Все все"), {QStringLiteral("doubledWord@0+7→Все|Все все")}},
                    RuleCase{"Dashes", QStringLiteral("Да — — нет"), {}},
                    // "ё" written as one character and as "е" with a combining diaeresis.
                    RuleCase{"CanonicallyEqualSpellings", QStringLiteral("Ёж е\u0308ж"),
                             {QStringLiteral("doubledWord@0+6→Ёж|Ёж е\u0308ж")}},
                    RuleCase{"DecomposedEmphaticRepeat", QStringLiteral("Всё все\u0308"), {}}),
    [](const testing::TestParamInfo<RuleCase> &info) { return info.param.name; });

// Fillers are reported only when a text has at least two, and then each gets its own finding. "Ну
// я как бы пошёл" gives 0+2 and 5+6, the phrase counting as one filler. In "Вообще то типа" the
// spaced form does not match, which leaves "типа" alone and below the limit, so nothing is
// reported.
INSTANTIATE_TEST_SUITE_P(
    Fillers, OwnRulesTest,
    testing::Values(
        RuleCase{"OneIsNotReported", QStringLiteral("Ну я пошёл"), {}},
        RuleCase{"TwoAreReported", QStringLiteral("Ну я как бы пошёл"),
                 {QStringLiteral("filler@0+2→|Ну"), QStringLiteral("filler@5+6→|как бы")}},
        // The phrase across a line break: the finding covers, and reads, the
        // text as typed, so it can be underlined and applied.
        RuleCase{"PhraseAcrossALineBreak", QStringLiteral("Ну то\nесть да"),
                 {QStringLiteral("filler@0+2→|Ну"), QStringLiteral("filler@3+7→|то\nесть")}},
        RuleCase{"CommaInsideTheSpan", QStringLiteral("Ну, короче"),
                 {QStringLiteral("filler@0+3→|Ну,"), QStringLiteral("filler@4+6→|короче")}},
        RuleCase{"HyphenatedIsOneWord", QStringLiteral("Вообще-то типа"),
                 {QStringLiteral("filler@0+9→|Вообще-то"), QStringLiteral("filler@10+4→|типа")}},
        RuleCase{"SpacedIsNoMatch", QStringLiteral("Вообще то типа"), {}}),
    [](const testing::TestParamInfo<RuleCase> &info) { return info.param.name; });

TEST(OwnRulesSourceTest, AnswersOnlyForRussian)
{
    // In Russian this text would set off the sentence, doubled-word and filler rules together, so
    // an empty result shows that the language alone stops them.
    for (const TextCheckLanguage language : {TextCheckLanguage::en, TextCheckLanguage::es, TextCheckLanguage::de,
                                             TextCheckLanguage::fr, TextCheckLanguage::pt})
        EXPECT_TRUE(RuleSource().findings(QStringLiteral("привет. это это ну как бы"), language).empty());
    // With no names given, the rule has nothing to compare with and must return no findings. The
    // tokens must come from the same text that is passed beside them.
    EXPECT_TRUE(ProperNounLowercaseRule({}).findings(QStringLiteral("ondrel"), Tokenizer::words(QStringLiteral("ondrel"))).empty());
}

TEST(OwnRulesSourceTest, FillerFindingsApplyAcrossALineBreak)
{
    const QString text = QStringLiteral("Ну то\nесть да");
    const std::vector<TextFinding> found = RuleSource().findings(text, TextCheckLanguage::ru);
    ASSERT_EQ(found.size(), 2u);
    // The message shows the phrase with a plain space, although the text it covers has a line
    // break. The two must stay separate, since validity and applying depend on the text as typed.
    EXPECT_EQ(found[1].message, QStringLiteral("filler word: \u201cто есть\u201d"));
    EXPECT_TRUE(found[1].isStillValid(text));
    // Applying removes exactly the 7 characters from position 3. The spaces on both sides lie
    // outside the span, so two remain between "Ну" and "да".
    EXPECT_EQ(found[1].apply(text), QStringLiteral("Ну  да"));
}

} // namespace
