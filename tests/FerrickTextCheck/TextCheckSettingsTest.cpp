/*
 * Checks how the language and on/off settings load from a defaults store and are written back, and
 * which findings the menu, the underlines and hit testing give for a position in a text. Stored
 * values go into an in-memory store before the settings object is built, and a second object built
 * on the same store shows what was really persisted. The menu and underline tests share one sample
 * sentence, so the spans in their findings are offsets into it: 8+7 is "speling" and 16+4 is
 * "eror".
 */
#include "TextCheckTestSupport.h"

#include "FerrickTextCheck/TextCheckMenuPlan.h"
#include "FerrickTextCheck/TextCheckSettings.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

using namespace ferrick::textcheck;
using ferrick::platform::MemoryDefaultsStore;

namespace {

using L = TextCheckLanguage;

struct LoadCase {
    const char *name;
    // An invalid variant means that no key is written, which is not the same as a stored empty
    // list: the first loads the four default languages, the second loads none.
    QVariant stored;
    std::set<L> expected;
};
// Found by argument-dependent lookup, so a failing row prints its name instead of the raw bytes of
// the struct.
void PrintTo(const LoadCase &row, std::ostream *out) { *out << row.name; }

class TextCheckSettingsLoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(TextCheckSettingsLoadTest, LoadsTheLanguages)
{
    MemoryDefaultsStore defaults;
    if (GetParam().stored.isValid())
        defaults.setValue(TextCheckSettings::enabledLanguagesKey, GetParam().stored);
    const TextCheckSettings settings(defaults);
    EXPECT_EQ(settings.enabledLanguages(), GetParam().expected);
    // No row stores the on/off key, so the check must come up switched off whatever the language
    // list holds.
    EXPECT_FALSE(settings.isEnabled());
}

// An unknown code is dropped on its own, while an element that is not text discards the whole
// list: "ru" with the number 3 gives the four defaults, not just Russian. French is outside the
// defaults but is kept when stored.
INSTANTIATE_TEST_SUITE_P(
    Rows, TextCheckSettingsLoadTest,
    testing::Values(LoadCase{"Absent", QVariant(), {L::en, L::es, L::de, L::ru}},
                    LoadCase{"UnknownCodeSkipped", QVariantList{QStringLiteral("ru"), QStringLiteral("xx")}, {L::ru}},
                    LoadCase{"EmptyArray", QVariantList{}, {}},
                    LoadCase{"NotAnArray", QStringLiteral("ru"), {L::en, L::es, L::de, L::ru}},
                    LoadCase{"NonTextElement", QVariantList{QStringLiteral("ru"), qint64(3)}, {L::en, L::es, L::de, L::ru}},
                    LoadCase{"FrenchKept", QVariantList{QStringLiteral("fr")}, {L::fr}}),
    [](const testing::TestParamInfo<LoadCase> &info) { return info.param.name; });

TEST(TextCheckSettingsTest, WritesEveryAssignmentAndNotifiesRealChanges)
{
    MemoryDefaultsStore defaults;
    TextCheckSettings settings(defaults);
    EXPECT_FALSE(defaults.contains(TextCheckSettings::isEnabledKey)) << "nothing written at load";
    int changes = 0;
    const auto subscription = settings.observe([&] { ++changes; });
    // Assigning the value already in force still writes the key, but observers hear nothing.
    settings.setEnabled(false);
    EXPECT_EQ(defaults.boolValue(TextCheckSettings::isEnabledKey), false);
    EXPECT_EQ(changes, 0);
    settings.setEnabled(true);
    // The second real change after switching on, hence a count of 2. It takes Spanish out of the
    // default four, and that is the set the reloaded settings must show.
    settings.setLanguageEnabled(L::es, false);
    EXPECT_EQ(changes, 2);
    const TextCheckSettings reloaded(defaults);
    EXPECT_TRUE(reloaded.isEnabled());
    EXPECT_EQ(reloaded.enabledLanguages(), (std::set<L>{L::en, L::de, L::ru}));
}

// MARK: Menu plan and underlines

const QString text = QStringLiteral("I has a speling eror");

TEST(TextCheckMenuPlanTest, OffersEachDistinctReplacementOnce)
{
    // The first two findings offer the same word for the same span, so only the earlier one stays
    // although their classes differ; "spewing" is a distinct offer and stays too.
    const TextFinding grammar = finding(8, 7, FindingClass::grammar, QStringLiteral("spelling"), {}, QStringLiteral("speling"));
    const TextFinding spelling = finding(8, 7, FindingClass::spelling, QStringLiteral("spelling"), {}, QStringLiteral("speling"));
    const TextFinding other = finding(8, 7, FindingClass::spelling, QStringLiteral("spewing"), {}, QStringLiteral("speling"));
    const TextCheckMenuPlan plan = TextCheckMenuPlan::plan(10, {grammar, spelling, other}, text);
    EXPECT_EQ(plan.kind, TextCheckMenuPlan::Kind::replacements);
    EXPECT_EQ(describe(plan.findings), (QStringList{describe(grammar), describe(other)}));
}

TEST(TextCheckMenuPlanTest, ExplainsAFindingWithoutAFixAndIgnoresEditedOnes)
{
    // The span covers offsets 16 to 19, so a position of 16 hits it and 20 does not.
    const TextFinding bare = finding(16, 4, FindingClass::spelling, std::nullopt, {}, QStringLiteral("eror"));
    EXPECT_EQ(TextCheckMenuPlan::plan(16, {bare}, text), (TextCheckMenuPlan{TextCheckMenuPlan::Kind::explanation, {bare}}));
    EXPECT_EQ(TextCheckMenuPlan::plan(20, {bare}, text).kind, TextCheckMenuPlan::Kind::none) << "upper bound is outside";
    // The span now reads "errr" instead of the matched "eror", which makes the finding stale for
    // both the menu and the underlines.
    const QString edited = QStringLiteral("I has a speling errr");
    EXPECT_EQ(TextCheckMenuPlan::plan(16, {bare}, edited).kind, TextCheckMenuPlan::Kind::none);
    EXPECT_TRUE(TextCheckUnderlineRanges::ranges({bare}, edited).empty());
    EXPECT_EQ(TextCheckUnderlineHitTesting::finding(16, {bare}), bare) << "hit testing does not read the text";
    EXPECT_EQ(TextCheckUnderlineHitTesting::finding(20, {bare}), std::nullopt);
    // Underline ranges are not deduplicated, unlike the replacements in the menu.
    EXPECT_EQ(TextCheckUnderlineRanges::ranges({bare, bare}, text), (std::vector<TextSpan>{{16, 4}, {16, 4}}));
}

} // namespace
