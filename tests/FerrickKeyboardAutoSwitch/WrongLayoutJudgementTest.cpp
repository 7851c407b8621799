#include "FerrickKeyboardAutoSwitch/LayoutTransposition.h"
#include "FerrickKeyboardAutoSwitch/SystemWordRecognizer.h"
#include "FerrickKeyboardAutoSwitch/TargetPolicies.h"
#include "FerrickKeyboardAutoSwitch/WrongLayoutHeuristic.h"

#include "Platform/fake/FakeSpellChecker.h"

#include <future>
#include <mutex>
#include <thread>
#include <chrono>
#include <gtest/gtest.h>

using namespace ferrick::autoswitch;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// MARK: Transposition

struct TransposeCase {
    const char *name;
    const char *word;
    const char *transposed;
};

class LayoutTranspositionTest : public testing::TestWithParam<TransposeCase>
{};

TEST_P(LayoutTranspositionTest, ReadsTheSameKeysOnTheOtherLayout)
{
    EXPECT_EQ(LayoutTransposition::transposeWord(u(GetParam().word)), u(GetParam().transposed));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutTranspositionTest,
    testing::Values(TransposeCase{"EnglishToRussian", "ghbdtn", "привет"},
                    TransposeCase{"CaseKeptLetterByLetter", "Ghbdtn", "Привет"},
                    TransposeCase{"PunctuationKeysAreLetters", "k.,k.", "люблю"},
                    TransposeCase{"RussianToEnglish", "руддщ", "hello"},
                    TransposeCase{"CommaBecomesBeSpaceStays", "hello, world", "руддщб цщкдв"},
                    TransposeCase{"DigitsStay", "123", "123"},
                    TransposeCase{"Empty", "", ""},
                    TransposeCase{"QAndShortI", "qQйЙ", "йЙqQ"},
                    TransposeCase{"UpperCaseOfPunctuationIsItself", "ж;ЖБ", ";ж;,"},
                    TransposeCase{"ShiftedPunctuationAndYoStay", ":{}<>\"`ё", ":{}<>\"`ё"}),
    [](const testing::TestParamInfo<TransposeCase> &info) { return info.param.name; });

TEST(LayoutTranspositionTest, TablesHaveTheirSizes)
{
    EXPECT_EQ(LayoutTransposition::usToRu().size(), 32);
    EXPECT_EQ(LayoutTransposition::bidirectional().size(), 64);
    EXPECT_EQ(LayoutTransposition::ambiguousBoundaryCharacters().size(), 6);
}

// MARK: Heuristic

TEST(WrongLayoutHeuristicTest, PairSetsHoldTheGridAndTheExtras)
{
    EXPECT_EQ(WrongLayoutHeuristic::enBigrams().size(), 329);
    EXPECT_EQ(WrongLayoutHeuristic::ruBigrams().size(), 501);
    // A three-letter extra is in the set but no pair ever matches it.
    EXPECT_TRUE(WrongLayoutHeuristic::enBigrams().contains(u("tch")));
    EXPECT_EQ(WrongLayoutHeuristic::score(u("tch"), LayoutLanguage::en), -0.5);
}

struct ScoreCase {
    const char *name;
    const char *word;
    LayoutLanguage language;
    double score;
};

class HeuristicScoreTest : public testing::TestWithParam<ScoreCase>
{};

TEST_P(HeuristicScoreTest, ScoresTheShareOfImplausiblePairs)
{
    EXPECT_DOUBLE_EQ(WrongLayoutHeuristic::score(u(GetParam().word), GetParam().language), GetParam().score);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeuristicScoreTest,
    testing::Values(ScoreCase{"Empty", "", LayoutLanguage::en, 0}, ScoreCase{"OneCharacter", "x", LayoutLanguage::ru, 0},
                    ScoreCase{"OnlyGhIsEnglish", "ghbdtn", LayoutLanguage::en, -0.8},
                    ScoreCase{"UpperCaseAsLower", "GHBDTN", LayoutLanguage::en, -0.8},
                    ScoreCase{"AllPlausible", "привет", LayoutLanguage::ru, 0},
                    ScoreCase{"NoPairPlausible", "k.,k.", LayoutLanguage::en, -1},
                    ScoreCase{"TwoCharactersMissing", "qx", LayoutLanguage::en, -1},
                    // A decomposed й is canonically the composed one.
                    ScoreCase{"DecomposedLetterMatches", "ои\u0306", LayoutLanguage::ru, 0}),
    [](const testing::TestParamInfo<ScoreCase> &info) { return info.param.name; });

struct VerdictCase {
    const char *name;
    const char *typed;
    LayoutLanguage current;
    std::optional<double> confidence; ///< none: keep
};

class HeuristicVerdictTest : public testing::TestWithParam<VerdictCase>
{};

TEST_P(HeuristicVerdictTest, WorkedExamples)
{
    const VerdictCase &row = GetParam();
    const WrongLayoutVerdict verdict = WrongLayoutHeuristic::standard().verdict(u(row.typed), row.current);
    if (row.confidence)
        EXPECT_EQ(verdict, WrongLayoutVerdict(SwitchLayout{*row.confidence}));
    else
        EXPECT_EQ(verdict, WrongLayoutVerdict(Keep{}));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HeuristicVerdictTest,
    testing::Values(VerdictCase{"Ghbdtn", "ghbdtn", LayoutLanguage::en, 0.8},
                    VerdictCase{"Hello_OnRussian", "руддщ", LayoutLanguage::ru, 0.5},
                    VerdictCase{"Lyublyu", "k.,k.", LayoutLanguage::en, 1.0},
                    VerdictCase{"HelloStays", "hello", LayoutLanguage::en, std::nullopt},
                    VerdictCase{"ThreeLettersKak", "rfr", LayoutLanguage::en, std::nullopt},
                    VerdictCase{"ThreeLettersNet", "ytn", LayoutLanguage::en, std::nullopt},
                    VerdictCase{"DigitsChangeNothing", "1234", LayoutLanguage::en, std::nullopt}),
    [](const testing::TestParamInfo<VerdictCase> &info) { return info.param.name; });

TEST(WrongLayoutHeuristicTest, ThresholdsAdmitEquality)
{
    // ghbdtn: current -0.8, other 0.0, gap 0.8.
    EXPECT_EQ((WrongLayoutHeuristic{4, 0.8, -0.2, -0.34}.verdict(u("ghbdtn"), LayoutLanguage::en)),
              WrongLayoutVerdict(SwitchLayout{0.8}));
    EXPECT_EQ((WrongLayoutHeuristic{4, 0.4, -0.2, -0.8}.verdict(u("ghbdtn"), LayoutLanguage::en)),
              WrongLayoutVerdict(SwitchLayout{0.8}));
    EXPECT_EQ((WrongLayoutHeuristic{6, 0.4, -0.2, -0.34}.verdict(u("ghbdtn"), LayoutLanguage::en)),
              WrongLayoutVerdict(SwitchLayout{0.8}));
    EXPECT_EQ((WrongLayoutHeuristic{7, 0.4, -0.2, -0.34}.verdict(u("ghbdtn"), LayoutLanguage::en)),
              WrongLayoutVerdict(Keep{}));
    // руддщ read as English: "hello" scores 0; the floor of exactly the other score passes.
    EXPECT_EQ((WrongLayoutHeuristic{4, 0.4, 0.0, -0.34}.verdict(u("руддщ"), LayoutLanguage::ru)),
              WrongLayoutVerdict(SwitchLayout{0.5}));
}

// MARK: Word check and plan

TEST(SystemWordRecognizerTest, RealWhenTheLanguageIsAvailableAndEveryWordPasses)
{
    ferrick::platform::FakeSpellChecker checker;
    checker.words[u("ru_RU")] = {u("привет")};
    const WordCheck isRealWord = SystemWordRecognizer::using_(checker);
    EXPECT_TRUE(isRealWord(u("привет"), LayoutLanguage::ru));
    EXPECT_FALSE(isRealWord(u("ghbdtn"), LayoutLanguage::ru));
    // No English dictionary: no English word is real, and the checker is not asked.
    const int checks = checker.checks;
    EXPECT_FALSE(isRealWord(u("hello"), LayoutLanguage::en));
    EXPECT_EQ(checker.checks, checks);
}

/// A checker whose listing of dictionaries waits until let go, as a first
/// listing that loads every spelling provider does; it tells which threads
/// listed and which tags were asked.
class SlowSpellChecker final : public ferrick::platform::SpellChecker
{
public:
    QStringList availableLanguages() override
    {
        {
            std::lock_guard guard(m_lock);
            listedOn.push_back(std::this_thread::get_id());
        }
        m_released.wait();
        return {QStringLiteral("ru_RU")};
    }
    std::optional<ferrick::platform::TextRange> firstMisspelling(const QString &text, qsizetype,
                                                                 const QString &language) override
    {
        std::lock_guard guard(m_lock);
        asked.push_back(language);
        if (language == QStringLiteral("ru_RU") && text == QStringLiteral("привет"))
            return std::nullopt;
        return ferrick::platform::TextRange{0, text.size()};
    }
    QStringList suggestions(const QString &, const QString &) override { return {}; }

    void release() { m_release.set_value(); }
    std::vector<std::thread::id> listings()
    {
        std::lock_guard guard(m_lock);
        return listedOn;
    }
    QStringList askedTags()
    {
        std::lock_guard guard(m_lock);
        return asked;
    }

private:
    std::mutex m_lock;
    std::vector<std::thread::id> listedOn;
    QStringList asked;
    std::promise<void> m_release;
    std::shared_future<void> m_released = m_release.get_future().share();
};

// The prepared check never lists or opens a dictionary on its caller's thread:
// until the dictionaries are open elsewhere a word is unknown, then it is
// looked up in the open dictionary by its own tag.
TEST(SystemWordRecognizerTest, APreparedCheckOpensTheDictionariesOffTheCallersThread)
{
    SlowSpellChecker checker;
    const WordCheck isRealWord = SystemWordRecognizer::prepared(checker);
    EXPECT_FALSE(isRealWord(u("привет"), LayoutLanguage::ru)) << "known before the dictionary was open";
    checker.release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!isRealWord(u("привет"), LayoutLanguage::ru) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(isRealWord(u("привет"), LayoutLanguage::ru));
    EXPECT_FALSE(isRealWord(u("ghbdtn"), LayoutLanguage::ru));
    EXPECT_FALSE(isRealWord(u("hello"), LayoutLanguage::en)) << "no English dictionary";
    const std::vector<std::thread::id> listings = checker.listings();
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_NE(listings.front(), std::this_thread::get_id()) << "listed on the caller's thread";
    for (const QString &tag : checker.askedTags())
        EXPECT_EQ(tag, QStringLiteral("ru_RU")) << "asked by a code that makes the checker list again";
}

struct PlanCase {
    const char *name;
    const char *word;
    const char *boundary;
    int backspaces;
    const char *insert;
};

class TypoFixPlanTest : public testing::TestWithParam<PlanCase>
{};

TEST_P(TypoFixPlanTest, DeletesWordAndBoundaryThenRetypes)
{
    const PlanCase &row = GetParam();
    EXPECT_EQ(TypoFixPlan::make(u(row.word), u(row.boundary)), (TypoFixPlan{row.backspaces, u(row.insert)}));
}

INSTANTIATE_TEST_SUITE_P(Rows, TypoFixPlanTest,
                         testing::Values(PlanCase{"Ghbdtn", "ghbdtn", " ", 7, "привет "},
                                         PlanCase{"CaseKept", "Ghbdtn", " ", 7, "Привет "},
                                         PlanCase{"BoundaryNotTransposed", "ghbdtn,", ".", 8, "приветб."},
                                         PlanCase{"EmptyWord", "", " ", 1, " "}),
                         [](const testing::TestParamInfo<PlanCase> &info) { return info.param.name; });

// MARK: Where it holds back

TEST(TargetPoliciesTest, TerminalsAreHighRiskAndExcludedEditorsOnlyExcluded)
{
    EXPECT_TRUE(TargetPolicies::isHighRisk(std::nullopt));
    EXPECT_FALSE(TargetPolicies::isExcluded(std::nullopt, std::nullopt));
    EXPECT_TRUE(TargetPolicies::isExcluded(std::nullopt, u("Game;ArcadeGame;")));
    EXPECT_FALSE(TargetPolicies::isExcluded(u("org.gnome.TextEditor"), u("GNOME;GTK;Utility;TextEditor;")));
    EXPECT_FALSE(TargetPolicies::isHighRisk(u("org.gnome.TextEditor")));
    EXPECT_TRUE(TargetPolicies::isExcluded(u("code"), std::nullopt));
    EXPECT_FALSE(TargetPolicies::isHighRisk(u("code")));
    // Development tools are not excluded by their category: editors by their id.
    EXPECT_FALSE(TargetPolicies::isExcluded(u("org.gnome.Builder2"), u("Development;IDE;")));
    for (const QString &id : TargetPolicies::highRiskDesktopIDs()) {
        EXPECT_TRUE(TargetPolicies::isHighRisk(id)) << id.toStdString();
        EXPECT_TRUE(TargetPolicies::isExcluded(id, std::nullopt)) << id.toStdString();
    }
}

} // namespace
