/*
 * Checks how raw recognised text is tidied before use. Each row gives one input and either the
 * cleaned text or no value, which means that nothing worth keeping was said.
 */
#include "FerrickSTT/TranscriptCleaner.h"

#include <gtest/gtest.h>

using namespace ferrick::stt;

namespace {

struct CleanCase {
    const char *name;
    QString raw;
    // No value stands for dropped text; a row never expects an empty string.
    std::optional<QString> expected;
};

/// Test names and failure messages show the row's name.
void PrintTo(const CleanCase &row, std::ostream *out) { *out << row.name; }

class TranscriptCleanerClean : public ::testing::TestWithParam<CleanCase>
{
};

} // namespace

TEST_P(TranscriptCleanerClean, TidiesOrDropsTheText)
{
    EXPECT_EQ(TranscriptCleaner::clean(GetParam().raw), GetParam().expected);
}

// Removing "[noise]" leaves two spaces, which must collapse into one. Round brackets are judged
// only by the two ends of the text, so "(laughs) hello (coughs)" is dropped whole although it has
// a word between, while "(laughs) hello" stays as it is. No-break spaces count as white space.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranscriptCleanerClean,
    ::testing::Values(
        CleanCase {"CollapsesAndTrimsSpace", QStringLiteral("  hello   world \n"), QStringLiteral("hello world")},
        CleanCase {"Empty", QString(), std::nullopt},
        CleanCase {"OnlyWhiteSpace", QStringLiteral(" \t\n "), std::nullopt},
        CleanCase {"OnlyBracketedAnnotation", QStringLiteral("[BLANK_AUDIO]"), std::nullopt},
        CleanCase {"WhollyInParentheses", QStringLiteral("(music)"), std::nullopt},
        CleanCase {"BracketsInside", QStringLiteral("hello [noise] there"), QStringLiteral("hello there")},
        CleanCase {"LeadingParenthesisOnly", QStringLiteral("(laughs) hello"), QStringLiteral("(laughs) hello")},
        CleanCase {"ParenthesesAtBothEnds", QStringLiteral("(laughs) hello (coughs)"), std::nullopt},
        CleanCase {"LineBreaksAndTabsInside", QStringLiteral("one\ttwo\nthree"), QStringLiteral("one two three")},
        CleanCase {"UnclosedBracketStays", QStringLiteral("a [b"), QStringLiteral("a [b")},
        CleanCase {"CyrillicWithNoBreakSpaces", QString::fromUtf8("\u00a0привет\u00a0\u00a0мир [шум]"),
                   QString::fromUtf8("привет мир")},
        CleanCase {"CyrillicWhollyInParentheses", QString::fromUtf8("(музыка)"), std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });
