#include "FerrickCore/Graphemes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ferrick::core {
namespace {

struct GraphemeCase {
    const char *name;
    QString text;
    QStringList characters;
};

void PrintTo(const GraphemeCase &row, std::ostream *out)
{
    *out << row.name;
}

class GraphemesTest : public testing::TestWithParam<GraphemeCase>
{
};

TEST_P(GraphemesTest, SplitsIntoUserPerceivedCharacters)
{
    const GraphemeCase &row = GetParam();
    EXPECT_EQ(graphemes(row.text), row.characters);
    EXPECT_EQ(graphemeCount(row.text), row.characters.size());
    // A boundary exactly where one character ends and the next begins.
    std::vector<qsizetype> expected{0};
    for (const QString &character : row.characters)
        expected.push_back(expected.back() + character.size());
    for (qsizetype position = -1; position <= row.text.size() + 1; ++position) {
        const bool boundary = std::find(expected.begin(), expected.end(), position) != expected.end();
        EXPECT_EQ(isGraphemeBoundary(row.text, position), boundary) << "at " << position;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GraphemesTest,
    testing::Values(
        GraphemeCase{"empty", QString(), {}},
        GraphemeCase{"latinAndCyrillic", QStringLiteral("aё"), {QStringLiteral("a"), QStringLiteral("ё")}},
        // "е" followed by a combining diaeresis is one character of two units.
        GraphemeCase{"combiningMark", QStringLiteral("е\u0308ж"), {QStringLiteral("е\u0308"), QStringLiteral("ж")}},
        // A family joined by zero-width joiners, then a line break.
        GraphemeCase{"latinCombiningAcuteAndSoftHyphen", QStringLiteral("ne\u0301\u00ADw"),
                     {QStringLiteral("n"), QStringLiteral("e\u0301"), QStringLiteral("\u00AD"), QStringLiteral("w")}},
        // The titlo (U+0483) is a mark within the Cyrillic block.
        GraphemeCase{"cyrillicTitlo", QStringLiteral("ка\u0483з"),
                     {QStringLiteral("к"), QStringLiteral("а\u0483"), QStringLiteral("з")}},
        GraphemeCase{"lineBreaksBetweenLetters", QStringLiteral("a\r\nb\n\rc"),
                     {QStringLiteral("a"), QStringLiteral("\r\n"), QStringLiteral("b"), QStringLiteral("\n"),
                      QStringLiteral("\r"), QStringLiteral("c")}},
        // Two flags of paired regional indicators, then conjoining Hangul jamo.
        GraphemeCase{"flagsAndHangul", QStringLiteral("x\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\u1100\u1161y"),
                     {QStringLiteral("x"), QStringLiteral("\U0001F1E9\U0001F1EA"), QStringLiteral("\U0001F1EB\U0001F1F7"),
                      QStringLiteral("\u1100\u1161"), QStringLiteral("y")}},
        GraphemeCase{"joinedEmojiAndLineBreak", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\r\n"),
                     {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("\r\n")}}),
    [](const testing::TestParamInfo<GraphemeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::core
