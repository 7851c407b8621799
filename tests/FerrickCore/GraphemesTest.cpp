#include "FerrickCore/Graphemes.h"

#include <gtest/gtest.h>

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
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GraphemesTest,
    testing::Values(
        GraphemeCase{"empty", QString(), {}},
        GraphemeCase{"latinAndCyrillic", QStringLiteral("aё"), {QStringLiteral("a"), QStringLiteral("ё")}},
        // "е" followed by a combining diaeresis is one character of two units.
        GraphemeCase{"combiningMark", QStringLiteral("е\u0308ж"), {QStringLiteral("е\u0308"), QStringLiteral("ж")}},
        // A family joined by zero-width joiners, then a line break.
        GraphemeCase{"joinedEmojiAndLineBreak", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\r\n"),
                     {QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), QStringLiteral("\r\n")}}),
    [](const testing::TestParamInfo<GraphemeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace ferrick::core
