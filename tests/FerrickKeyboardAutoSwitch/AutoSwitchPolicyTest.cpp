#include "FerrickKeyboardAutoSwitch/AutoSwitchPolicy.h"

#include <gtest/gtest.h>

using namespace ferrick::autoswitch;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

/// Knows привет as Russian and nothing else.
bool knowsPrivet(const QString &word, LayoutLanguage language)
{
    return language == LayoutLanguage::ru && word.toLower() == u("привет");
}

struct PolicyFixture {
    explicit PolicyFixture(bool typoFix = true)
        : policy(AutoSwitchPolicy::Config{WrongLayoutHeuristic::standard(), 1.0, 0.5, 2, knowsPrivet,
                                          [this](LayoutLanguage language) { return canSwitch(language); }},
                 true, typoFix, LayoutLanguage::en)
    {
    }
    /// Feeds each character of `text` (plain presses); returns the decisions.
    std::vector<AutoSwitchDecision> type(const QString &text, double at = 10, KeyEvent base = KeyEvent::typing({}))
    {
        std::vector<AutoSwitchDecision> decisions;
        for (const QChar c : text) {
            base.character = QString(c);
            decisions.push_back(policy.ingest(base, at));
        }
        return decisions;
    }
    AutoSwitchDecision last(const QString &text, double at = 10, KeyEvent base = KeyEvent::typing({}))
    {
        return type(text, at, base).back();
    }
    std::function<bool(LayoutLanguage)> canSwitch = [](LayoutLanguage) { return true; };
    AutoSwitchPolicy policy;
};

TEST(AutoSwitchPolicyTest, AMistypedWordEndedBySpaceIsRewritten)
{
    PolicyFixture f;
    const std::vector<AutoSwitchDecision> decisions = f.type(u("ghbdtn "));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(decisions[i], AutoSwitchDecision(NoDecision{}));
    EXPECT_EQ(decisions[6], AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("ghbdtn"), u(" ")}));
    EXPECT_EQ(f.policy.lastAutoFlipOrigin(), LayoutLanguage::en);
    EXPECT_TRUE(f.policy.buffer().isEmpty());
    // The cooldown: another wrong word within a second is dropped.
    EXPECT_EQ(f.last(u("ghbdtn "), 10.99), AutoSwitchDecision(NoDecision{}));
    EXPECT_TRUE(f.policy.buffer().isEmpty());
    EXPECT_EQ(f.last(u("ghbdtn "), 11.0), AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("ghbdtn"), u(" ")}));
}

struct FlipOnlyCase {
    const char *name;
    const char *text;
    bool highRisk;
    bool typoFix;
};

class AutoSwitchFlipOnlyTest : public testing::TestWithParam<FlipOnlyCase>
{};

TEST_P(AutoSwitchFlipOnlyTest, OnlySwitchesTheLayout)
{
    const FlipOnlyCase &row = GetParam();
    PolicyFixture f(row.typoFix);
    KeyEvent base = KeyEvent::typing({});
    base.isHighRiskTarget = row.highRisk;
    EXPECT_EQ(f.last(u(row.text), 10, base), AutoSwitchDecision(Flip{LayoutLanguage::ru}));
}

INSTANTIATE_TEST_SUITE_P(Rows, AutoSwitchFlipOnlyTest,
                         testing::Values(FlipOnlyCase{"ReturnNeverRewrites", "ghbdtn\r", false, true},
                                         FlipOnlyCase{"HighRiskTarget", "ghbdtn ", true, true},
                                         FlipOnlyCase{"TypoFixOff", "ghbdtn ", false, false},
                                         // Heuristic confidence 0.4 … 0.5 only switches.
                                         FlipOnlyCase{"LowConfidence", "pbdelf ", false, true}),
                         [](const testing::TestParamInfo<FlipOnlyCase> &info) { return info.param.name; });

struct NoneCase {
    const char *name;
    const char *text;
};

class AutoSwitchLeavesAloneTest : public testing::TestWithParam<NoneCase>
{};

TEST_P(AutoSwitchLeavesAloneTest, DecidesNothing)
{
    PolicyFixture f;
    EXPECT_EQ(f.last(u(GetParam().text)), AutoSwitchDecision(NoDecision{}));
    EXPECT_EQ(f.policy.lastAutoFlipOrigin(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, AutoSwitchLeavesAloneTest,
                         testing::Values(NoneCase{"RightWord", "hello "},
                                         NoneCase{"DigitInsideClearsTheWord", "ghb1dtn "},
                                         NoneCase{"ShortWordTheHeuristicSkips", "ytn "},
                                         NoneCase{"BoundaryWithoutWord", "  "}),
                         [](const testing::TestParamInfo<NoneCase> &info) { return info.param.name; });

TEST(AutoSwitchPolicyTest, ARealWordStartsNoCooldown)
{
    PolicyFixture f;
    f.type(u("hello "));
    // English is unknown to this checker, but the heuristic keeps "hello".
    EXPECT_EQ(f.last(u("ghbdtn "), 10), AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("ghbdtn"), u(" ")}));
}

TEST(AutoSwitchPolicyTest, ATwoLetterWordIsSwitchedWhenTheDictionaryConfirmsIt)
{
    PolicyFixture f;
    f.policy = AutoSwitchPolicy({WrongLayoutHeuristic::standard(), 1.0, 0.5, 2,
                                 [](const QString &word, LayoutLanguage language) {
                                     return language == LayoutLanguage::ru && word == u("да");
                                 },
                                 {}},
                                true, true, LayoutLanguage::en);
    EXPECT_EQ(f.last(u("lf ")), AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("lf"), u(" ")}));
}

TEST(AutoSwitchPolicyTest, BackspaceEditsTheWordAndEscapeKeepsIt)
{
    PolicyFixture f;
    f.type(u("ghb\bdtn"));
    EXPECT_EQ(f.policy.buffer(), u("ghdtn"));
    f.policy.reset();
    f.type(u("\b"));
    EXPECT_TRUE(f.policy.buffer().isEmpty());
    f.type(u("ghbd\x1btn"));
    EXPECT_EQ(f.policy.buffer(), u("ghbdtn"));
}

TEST(AutoSwitchPolicyTest, CommaAndFullStopBelongToTheWordOtherPunctuationEndsIt)
{
    PolicyFixture f;
    f.type(u("hello,"));
    EXPECT_EQ(f.policy.buffer(), u("hello,"));
    for (const char *boundary : {"?", "!", "-", ":"}) {
        PolicyFixture g;
        EXPECT_EQ(g.last(u("ghbdtn") + u(boundary)),
                  AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("ghbdtn"), u(boundary)}))
            << boundary;
    }
}

TEST(AutoSwitchPolicyTest, ShortcutsNavigationAndExcludedProgramsClearTheWord)
{
    for (const int keyCode : {123, 124, 125, 126, 115, 116, 119, 121, 48}) {
        PolicyFixture f;
        f.type(u("ghb"));
        KeyEvent key = KeyEvent::typing({});
        key.character.reset();
        key.keyCode = keyCode;
        f.policy.ingest(key, 10);
        EXPECT_TRUE(f.policy.buffer().isEmpty()) << keyCode;
    }
    for (const int modifier : {KeyModifiers::command, KeyModifiers::control}) {
        PolicyFixture f;
        f.type(u("ghb"));
        KeyEvent chord = KeyEvent::typing(u("c"));
        chord.modifiers.rawValue = modifier;
        f.policy.ingest(chord, 10);
        EXPECT_TRUE(f.policy.buffer().isEmpty());
    }
    PolicyFixture f;
    KeyEvent excluded = KeyEvent::typing({});
    excluded.isAutoSwitchExcludedTarget = true;
    EXPECT_EQ(f.last(u("ghbdtn "), 10, excluded), AutoSwitchDecision(NoDecision{}));
    // Shift and Alt do not matter.
    KeyEvent shifted = KeyEvent::typing({});
    shifted.modifiers.rawValue = KeyModifiers::shift | KeyModifiers::option;
    f.type(u("Gh"), 10, shifted);
    EXPECT_EQ(f.policy.buffer(), u("Gh"));
}

TEST(AutoSwitchPolicyTest, ALetterFromAnotherProgramOrAfterAClickStartsANewWord)
{
    PolicyFixture f;
    KeyEvent here = KeyEvent::typing({});
    here.frontmostPID = 100;
    f.type(u("ghb"), 10, here);
    KeyEvent elsewhere = here;
    elsewhere.frontmostPID = 200;
    f.type(u("d"), 10, elsewhere);
    EXPECT_EQ(f.policy.buffer(), u("d"));
    KeyEvent clicked = elsewhere;
    clicked.focusGeneration = 1;
    f.type(u("t"), 10, clicked);
    EXPECT_EQ(f.policy.buffer(), u("t"));
}

TEST(AutoSwitchPolicyTest, UndoIsOfferedOnceAndForgottenBySwitchesAndTurningOff)
{
    PolicyFixture f;
    f.type(u("ghbdtn "));
    EXPECT_EQ(f.policy.undoLastAutoFlip(), LayoutLanguage::en);
    EXPECT_EQ(f.policy.undoLastAutoFlip(), std::nullopt);
    f.type(u("ghbdtn "), 20);
    f.policy.noteManualSwitch(20);
    EXPECT_EQ(f.policy.undoLastAutoFlip(), std::nullopt);
    f.type(u("ghbdtn "), 30);
    f.policy.setEnabled(true);
    EXPECT_EQ(f.policy.undoLastAutoFlip(), std::nullopt);
}

TEST(AutoSwitchPolicyTest, AManualSwitchStartsACooldown)
{
    PolicyFixture f;
    f.policy.noteManualSwitch(10);
    EXPECT_EQ(f.last(u("ghbdtn "), 10.5), AutoSwitchDecision(NoDecision{}));
    EXPECT_EQ(f.last(u("ghbdtn "), 11.0), AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("ghbdtn"), u(" ")}));
}

TEST(AutoSwitchPolicyTest, AWordThatCannotBeTypedRightIsLeftAloneEntirely)
{
    // The layout in use types no language the policy knows (German), or no
    // layout types the other language: no rewrite, no switch, no cooldown, no undo.
    PolicyFixture f;
    f.canSwitch = [](LayoutLanguage) { return false; };
    EXPECT_EQ(f.last(u("ghbdtn "), 10), AutoSwitchDecision(NoDecision{}));
    EXPECT_EQ(f.policy.lastAutoFlipOrigin(), std::nullopt);
    f.canSwitch = [](LayoutLanguage) { return true; };
    EXPECT_EQ(f.last(u("ghbdtn "), 10.1), AutoSwitchDecision(FlipAndFix{LayoutLanguage::ru, u("ghbdtn"), u(" ")}));
}

TEST(AutoSwitchPolicyTest, TurnedOffItCollectsNothing)
{
    PolicyFixture f;
    f.policy.setEnabled(false);
    EXPECT_EQ(f.last(u("ghbdtn ")), AutoSwitchDecision(NoDecision{}));
    EXPECT_TRUE(f.policy.buffer().isEmpty());
}

} // namespace
