/*
 * Checks the digit layout against a made-up measure, a function from a string to its width, so
 * that the expected positions can be worked out by hand. Pairs of timer texts are laid out and
 * compared run by run, a mixed line is checked against exact runs, and eliding is checked at
 * chosen limits. The last test draws with a real font into an image and counts dark pixels, which
 * ties the measured cell to what is painted.
 */
#include "FerrickDesign/DSMonospacedDigits.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace ferrick::design;

namespace {

// A proportional face: "1" is narrow, "0" and "8" are wide, as in most text faces.
double proportionalAdvance(const QString &piece)
{
    // Widths add up character by character with no kerning: "0:10" is 8+3+4+8 = 23 and "0:11" is
    // 8+3+4+4 = 19. An empty string measures 0.
    double width = 0;
    for (const QChar c : piece) {
        if (c == QLatin1Char('1'))
            width += 4;
        else if (c == QLatin1Char('0') || c == QLatin1Char('8'))
            width += 8;
        else if (c.isDigit())
            width += 7;
        else if (c == QLatin1Char(':'))
            width += 3;
        else
            width += 6;
    }
    return width;
}

struct TimerPair {
    const char *name;
    const char *before;
    const char *after;
};

class DSMonospacedDigitsTimerTest : public ::testing::TestWithParam<TimerPair>
{
};

} // namespace

TEST_P(DSMonospacedDigitsTimerTest, ATickingNumberKeepsItsWidthAndMovesNothing)
{
    const auto before = DSMonospacedDigits::layout(QString::fromUtf8(GetParam().before), proportionalAdvance);
    const auto after = DSMonospacedDigits::layout(QString::fromUtf8(GetParam().after), proportionalAdvance);
    // Keeps out a pair that would prove nothing: "1:11" measures 15 and "2:00" measures 26, yet in
    // cells of 8 both take 27.
    ASSERT_NE(proportionalAdvance(QString::fromUtf8(GetParam().before)),
              proportionalAdvance(QString::fromUtf8(GetParam().after)))
        << "the row must show the fault: laid out by plain advances the two would differ";
    EXPECT_DOUBLE_EQ(before.width, after.width);
    // Stops on unequal counts, since the loop indexes both lists by the size of the first.
    ASSERT_EQ(before.runs.size(), after.runs.size());
    for (std::size_t i = 0; i < before.runs.size(); ++i) {
        EXPECT_DOUBLE_EQ(before.runs[i].x, after.runs[i].x) << "run " << i;
        EXPECT_EQ(before.runs[i].isDigit, after.runs[i].isDigit) << "run " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DSMonospacedDigitsTimerTest,
                         ::testing::Values(TimerPair{"SecondsTick", "0:10", "0:11"},
                                           TimerPair{"MinuteRollsOver", "1:11", "2:00"},
                                           TimerPair{"WordsAroundTheTimer", "Recording 8:08 left", "Recording 1:11 left"},
                                           TimerPair{"Hours", "10:00:00", "11:11:11"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DSMonospacedDigitsTest, DigitsTakeTheWidestDigitsCellAndOtherTextItsOwnAdvance)
{
    EXPECT_DOUBLE_EQ(DSMonospacedDigits::digitCellWidth(proportionalAdvance), 8);
    const auto line = DSMonospacedDigits::layout(QStringLiteral("In 1:05"), proportionalAdvance);
    // Each run starts where the one before it ends: three characters of 6 reach 18, the cell of
    // "1" reaches 26, the colon's own 3 reaches 29, and two more cells end at 45. The "5" measures
    // 7 but still gets 8.
    const std::vector<DSMonospacedDigits::Run> expected = {
        {QStringLiteral("In "), 0, 18, false}, {QStringLiteral("1"), 18, 8, true}, {QStringLiteral(":"), 26, 3, false},
        {QStringLiteral("0"), 29, 8, true},    {QStringLiteral("5"), 37, 8, true},
    };
    EXPECT_EQ(line.runs, expected);
    EXPECT_DOUBLE_EQ(line.width, 45);
    EXPECT_TRUE(DSMonospacedDigits::layout(QString(), proportionalAdvance).runs.empty());
}

TEST(DSMonospacedDigitsTest, ElidesAtTheTailByTheCellWidths)
{
    const QString text = QStringLiteral("Timer 11:11");
    // Six characters of 6, four cells of 8 and a colon of 3 make 71. A limit equal to that width
    // returns the text whole.
    const double full = DSMonospacedDigits::layout(text, proportionalAdvance).width;
    EXPECT_EQ(DSMonospacedDigits::elided(text, proportionalAdvance, full), text);
    // The limit is now 68. Keeping three digits would need 36+24+3+6 = 69, so a second digit goes
    // and the result takes 61.
    const QString shorter = DSMonospacedDigits::elided(text, proportionalAdvance, full - 3);
    EXPECT_LE(DSMonospacedDigits::layout(shorter, proportionalAdvance).width, full - 3);
    // "Timer 11:1…" would fit by plain advances (the ones are narrow) but not in cells.
    EXPECT_EQ(shorter, QStringLiteral("Timer 11:\u2026"));
    // The ellipsis alone measures 6, so a limit of 1 gives an empty string.
    EXPECT_EQ(DSMonospacedDigits::elided(text, proportionalAdvance, 1), QString());
}

TEST(DSMonospacedDigitsTest, DrawnDigitsSitInTheirCells)
{
    // A real font: what is drawn for "1" lies inside its cell at the measured place.
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(20);
    painter.setFont(font);
    painter.setPen(Qt::black);
    DSMonospacedDigits::draw(painter, QRectF(0, 0, 200, 40), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("11"));
    painter.end();
    // Measured from the same font the painter used, or the cell would not match the drawn digits.
    const double cell = DSMonospacedDigits::digitCellWidth(DSMonospacedDigits::advanceOf(QFontMetricsF(font)));
    int inked = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                ++inked;
                // The extra pixel leaves room for antialiasing at the right edge of the second
                // cell.
                if (x > 2 * cell + 1)
                    ++outside;
            }
    // Without this check, a call that painted nothing would pass the next one.
    EXPECT_GT(inked, 0);
    EXPECT_EQ(outside, 0) << "two digits take two cells";
}
