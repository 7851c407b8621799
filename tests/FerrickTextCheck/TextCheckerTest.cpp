/*
 * Checks how findings from several sources become one list: merging overlapping findings,
 * filtering out vocabulary words, choosing the sources of a live checker, and checking a text
 * split into language segments. Stub sources with known answers stand at the input, so the tests
 * can state the exact findings and the exact calls. Spans count from the start of the text given
 * to a source, so the findings of a segment have to be shifted back into the whole text.
 */
#include "TextCheckTestSupport.h"

#include "FerrickTextCheck/HarperCheckSource.h"
#include "Platform/fake/FakeSpellChecker.h"

#include <gtest/gtest.h>

using namespace ferrick::textcheck;

namespace {

TEST(TextFindingMergerTest, HarpersFixWinsOverTheSystemsBareSpelling)
{
    // Both findings cover 7+7 with the same class, but only the second has a replacement. The
    // winner is taken whole, so its source and message come along with its fix.
    const TextFinding system = finding(7, 7, FindingClass::spelling, std::nullopt, QStringLiteral("system"),
                                       QStringLiteral("speling"), QStringLiteral("misspelled word"));
    const TextFinding harper = finding(7, 7, FindingClass::spelling, QStringLiteral("spelling"), QStringLiteral("harper"),
                                       QStringLiteral("speling"), QStringLiteral("Did you mean?"));
    const std::vector<TextFinding> merged = TextFindingMerger::merge({system, harper});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged.front().source, QStringLiteral("harper"));
    EXPECT_EQ(merged.front().message, QStringLiteral("Did you mean?"));
}

TEST(TextFindingMergerTest, KeepsOtherClassesAndTouchingSpans)
{
    // The spans 0+4 and 4+3 meet at offset 4 without sharing a character, so they stay two
    // findings.
    EXPECT_EQ(TextFindingMerger::merge({finding(0, 4), finding(4, 3)}).size(), 2u);
    const TextChecker checker({std::make_shared<FixedSource>(
        QStringLiteral("a"), std::vector<TextFinding>{finding(0, 4, FindingClass::grammar), finding(0, 4)})});
    // A different class keeps findings apart even on the same span. The source lists grammar
    // first, yet spelling comes out first, so the result does not simply follow the order of the
    // source.
    EXPECT_EQ(describe(checker.check(QStringLiteral("abcd"), TextCheckLanguage::en, {})),
              (QStringList{QStringLiteral("spelling@0+4|"), QStringLiteral("grammar@0+4|")}));
}

TEST(TextFindingMergerTest, AFindingJoinsTheFirstGroupItOverlaps)
{
    // A (0,5), C (6,3), B (4,3): B overlaps both and joins A's group.
    const TextFinding a = finding(0, 5, FindingClass::spelling, std::nullopt, QStringLiteral("a"));
    const TextFinding c = finding(6, 3, FindingClass::spelling, std::nullopt, QStringLiteral("c"));
    const TextFinding b = finding(4, 3, FindingClass::spelling, QStringLiteral("fix"), QStringLiteral("b"));
    const std::vector<TextFinding> merged = TextFindingMerger::merge({a, c, b});
    // C is in the list before B and overlaps it (6 to 9 against 4 to 7), but A's group was opened
    // earlier and takes B. B does not pull the two groups into one, so C survives by itself.
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].source, QStringLiteral("b")) << "A's group yields its member with a fix";
    EXPECT_EQ(merged[1].source, QStringLiteral("c"));
}

TEST(VocabularyFilterTest, DropsVocabularyWordsWhateverTheirCase)
{
    const QString text = QStringLiteral("ondrel ONDREL ondrel's");
    // The first two spans read "ondrel" and "ONDREL" and are dropped whatever their class.
    // "ondrel's" is a longer word than the vocabulary entry, and 40+3 lies past the 22 characters
    // of the text, so it has no word to compare; both are kept.
    const std::vector<TextFinding> findings{finding(0, 6, FindingClass::grammar), finding(7, 6), finding(14, 8),
                                            finding(40, 3)};
    const std::vector<TextFinding> kept = VocabularyFilter::apply(findings, text, {QStringLiteral("Ondrel")});
    EXPECT_EQ(describe(kept), (QStringList{QStringLiteral("spelling@14+8|"), QStringLiteral("spelling@40+3|")}));
    EXPECT_EQ(VocabularyFilter::apply(findings, text, {}).size(), 4u);
}

TEST(TextCheckerLiveTest, HarperIsTheLastSourceWhenItExists)
{
    ferrick::platform::FakeSpellChecker spelling;
    int unavailable = 0;
    // Without a runner the callback fires once and the checker still works with the two other
    // sources.
    const TextChecker without = TextChecker::live(spelling, nullptr, [&] { ++unavailable; });
    EXPECT_EQ(unavailable, 1);
    ASSERT_EQ(without.sources().size(), 2u);
    const TextChecker with = TextChecker::live(
        spelling, std::make_shared<LiveHarperRunner>(QStringLiteral("/nowhere"), QString(), QString(), QStringLiteral("us")),
        [&] { ++unavailable; });
    // The count stays at 1: a runner was passed, so its absence is not reported, even though it
    // points at "/nowhere".
    EXPECT_EQ(unavailable, 1);
    QStringList names;
    for (const auto &source : with.sources())
        names.append(source->name());
    EXPECT_EQ(names, (QStringList{QStringLiteral("system"), QStringLiteral("own-rules"), QStringLiteral("harper")}));
    // The callback is optional, so a missing runner together with a null callback must not crash.
    EXPECT_EQ(TextChecker::live(spelling, nullptr, nullptr).sources().size(), 2u);
}

/// Flags every occurrence of one letter; records the texts of each call.
class LetterSource final : public TextCheckSource
{
public:
    LetterSource(QChar letter, FindingClass klass, std::optional<QString> replacement)
        : m_letter(letter)
        , m_klass(klass)
        , m_replacement(std::move(replacement))
    {
    }
    QString name() const override { return QStringLiteral("letter"); }
    std::vector<TextFinding> findings(const QString &text, TextCheckLanguage) const override
    {
        std::vector<TextFinding> found;
        // The search resumes one character after each hit, so neighbouring letters are each
        // flagged, and it ends when indexOf returns -1.
        for (qsizetype i = text.indexOf(m_letter); i >= 0; i = text.indexOf(m_letter, i + 1))
            found.push_back(finding(i, 1, m_klass, m_replacement, name(), QString(m_letter)));
        return found;
    }
    std::vector<std::vector<TextFinding>> findingsOfEach(const std::vector<QString> &texts,
                                                         TextCheckLanguage language) const override
    {
        // Recorded here and not in findings(), so an entry stands for one batch of texts and not
        // for one text. The base class then does the actual work.
        calls.push_back({texts, language});
        return TextCheckSource::findingsOfEach(texts, language);
    }
    mutable std::vector<std::pair<std::vector<QString>, TextCheckLanguage>> calls;

private:
    QChar m_letter;
    FindingClass m_klass;
    std::optional<QString> m_replacement;
};

TEST(TextCheckerSegmentsTest, GivesWhatEachSegmentsCheckGivesAskingEachSourceOncePerLanguage)
{
    // Two sources flag the same "x" (merged: the fix wins), one flags "y".
    auto bare = std::make_shared<LetterSource>(u'x', FindingClass::spelling, std::nullopt);
    auto fixing = std::make_shared<LetterSource>(u'x', FindingClass::spelling, QStringLiteral("z"));
    auto grammar = std::make_shared<LetterSource>(u'y', FindingClass::grammar, std::nullopt);
    const TextChecker checker({bare, fixing, grammar});
    const QString text = QStringLiteral("ax yxжx by x");
    // The segments read "ax yx", "жx" and " by x" and cover the 12 characters without a gap.
    // Russian lies between two English pieces, so grouping by language cannot simply follow the
    // text order.
    const std::vector<TextLanguageSegment> segments{
        {{0, 5}, TextCheckLanguage::en}, {{5, 2}, TextCheckLanguage::ru}, {{7, 5}, TextCheckLanguage::en}};

    // The reference result checks each segment alone and shifts its findings by the segment's
    // start: the "x" at 1 in "жx" becomes 5 + 1 = 6 in the whole text.
    std::vector<TextFinding> expected;
    for (const TextLanguageSegment &segment : segments)
        for (const TextFinding &found :
             checker.check(text.mid(segment.span.location, segment.span.length), segment.language, {}))
            expected.push_back(found.offsetBy(segment.span.location));
    const std::vector<TextFinding> found = checker.checkSegments(text, segments);
    EXPECT_EQ(describe(found), describe(expected));
    // Spelled out as well, so that a mistake shared by check() and checkSegments() cannot go
    // unnoticed. Each "x" appears once, with the fix "z" from the second source.
    EXPECT_EQ(describe(found), (QStringList{QStringLiteral("spelling@1+1→z|x"), QStringLiteral("grammar@3+1|y"),
                                            QStringLiteral("spelling@4+1→z|x"), QStringLiteral("spelling@6+1→z|x"),
                                            QStringLiteral("grammar@9+1|y"), QStringLiteral("spelling@11+1→z|x")}));

    // The single checks above leave no entry because they do not go through findingsOfEach(), so
    // both entries come from checkSegments().
    ASSERT_EQ(bare->calls.size(), 2u) << "one call per language";
    // The first and third segments travel together in one English call, in text order, and their
    // findings are still put back on either side of the Russian one.
    EXPECT_EQ(bare->calls[0].first, (std::vector<QString>{QStringLiteral("ax yx"), QStringLiteral(" by x")}));
    EXPECT_EQ(bare->calls[0].second, TextCheckLanguage::en);
    EXPECT_EQ(bare->calls[1].first, std::vector<QString>{QStringLiteral("жx")});
    EXPECT_EQ(bare->calls[1].second, TextCheckLanguage::ru);
}

TEST(TextCheckerSegmentsTest, ASegmentOutsideTheTextIsSkipped)
{
    const TextChecker checker({std::make_shared<LetterSource>(u'x', FindingClass::spelling, std::nullopt)});
    // The second segment would end at 2 + 9 = 11 in a text of three characters. It is dropped
    // whole rather than cut to fit, so the "x" at offset 2 is not reported.
    EXPECT_EQ(describe(checker.checkSegments(QStringLiteral("x x"), {{{0, 1}, TextCheckLanguage::en},
                                                                       {{2, 9}, TextCheckLanguage::en}})),
              QStringList{QStringLiteral("spelling@0+1|x")});
}

} // namespace
