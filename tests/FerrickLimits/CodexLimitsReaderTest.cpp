/*
 * Checks how the rollout files under a sessions folder become a limits state. The reader picks the
 * newest visible rollout by modification time, reads only its last bytes, and takes the last line
 * there that carries usable figures. That time also becomes the snapshot's measuredAt, which is
 * why the tests write files with small fixed times such as 100 and 300.
 */
#include "FerrickLimits/CodexLimitsReader.h"
#include "LimitsTestTree.h"

#include <gtest/gtest.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;

namespace {

// Returns one line without its newline, so callers add "\n" where another line follows.
QByteArray limitsLine(double primaryPercent, double secondaryPercent = 20)
{
    return QStringLiteral(R"({"timestamp":"x","type":"event_msg","payload":{},"rate_limits":{"primary":{"used_percent":%1,"window_minutes":300,"resets_at":1700000000},"secondary":{"used_percent":%2,"window_minutes":10080,"resets_at":1700500000}}})")
        .arg(primaryPercent).arg(secondaryPercent).toUtf8();
}

class CodexLimitsReaderTree : public ::testing::Test
{
protected:
    // Builds a new reader for each call, so nothing carries over between two reads in one test.
    CodexLimitsState read(qint64 tailBytes = CodexLimitsReader::defaultTailBytes)
    {
        return CodexLimitsReader(tree.path(QStringLiteral("sessions")), std::make_shared<LiveLimitsTailReader>(), tailBytes)
            .latest();
    }
    LimitsTestTree tree;
};

TEST_F(CodexLimitsReaderTree, RootStates)
{
    EXPECT_EQ(read(), CodexLimitsState(LimitsNotInstalled{}));
    tree.write(QStringLiteral("sessions"), "file");
    EXPECT_EQ(read(), CodexLimitsState(LimitsNotInstalled{}));
    // The plain file has to go first, because the next writes need a folder of the same name.
    QFile::remove(tree.path(QStringLiteral("sessions")));
    tree.write(QStringLiteral("sessions/rollout-a.json"), limitsLine(1), 500);
    tree.write(QStringLiteral("sessions/session-b.jsonl"), limitsLine(1), 500);
    EXPECT_EQ(read(), CodexLimitsState(LimitsNoData{}));
    tree.write(QStringLiteral("sessions/rollout-c.jsonl"), R"({"type":"x"})" "\n", 600);
    // The two earlier files had the wrong ending or the wrong prefix and left no time. This one is
    // a real rollout without figures, so its time of 600 is reported.
    EXPECT_EQ(read(), CodexLimitsState(LimitsNoData{600}));
}

TEST_F(CodexLimitsReaderTree, ReadsTheNewestVisibleRollout)
{
    tree.write(QStringLiteral("sessions/2026/01/01/rollout-a.jsonl"), limitsLine(10) + "\n", 100);
    tree.write(QStringLiteral("sessions/2025/12/31/rollout-z.jsonl"), limitsLine(30) + "\n", 300);
    tree.write(QStringLiteral("sessions/.old/rollout-h.jsonl"), limitsLine(90) + "\n", 900);
    tree.write(QStringLiteral("sessions/2026/.rollout-h.jsonl"), limitsLine(91) + "\n", 900);
    const auto snapshot = availableSnapshot<CodexLimitsSnapshot>(read());
    ASSERT_TRUE(snapshot);
    // The file time decides, not the dated folder: 300 under 2025/12/31 beats 100 under
    // 2026/01/01. Both files at 900 would be newer, but one lies in a hidden folder and the other
    // is hidden itself.
    EXPECT_EQ(snapshot->primary, (CodexLimitsWindow{30, 300, 1700000000}));
    EXPECT_EQ(snapshot->secondary, (CodexLimitsWindow{20, 10080, 1700500000}));
    EXPECT_EQ(snapshot->measuredAt, 300);
}

TEST(CodexLimitsReaderParse, TakesTheLastLineThatCarriesFigures)
{
    const QByteArray tail = "cut line\n" + limitsLine(120) + "\n"
                            R"({"rate_limits":{"primary":{"used_percent":5,"resets_at":1},"secondary":{"used_percent":6,"window_minutes":1,"resets_at":1}}})" "\n"
                            R"({"rate_limits":{}})" "\n"
                            R"({"type":"response_item"})" "\n";
    // Going back from the end, two lines have no figures and the third has a primary without
    // window_minutes, which discards its complete secondary too. That leaves the line with 120.
    // The cut first line is what a tail that begins mid-line looks like.
    const auto snapshot = CodexLimitsReader::parseLastUsableLine(tail, 9);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->primary->usedPercent, 120) << "not clamped; the line missing window_minutes is skipped whole";
    EXPECT_EQ(snapshot->measuredAt, 9);

    const auto secondaryOnly = CodexLimitsReader::parseLastUsableLine(
        R"({"rate_limits":{"primary":null,"secondary":{"used_percent":6,"window_minutes":1,"resets_at":2}}})", 1);
    ASSERT_TRUE(secondaryOnly);
    // A primary of null means no such window and keeps the line usable, unlike a primary that is
    // present but incomplete.
    EXPECT_FALSE(secondaryOnly->primary);
    EXPECT_EQ(secondaryOnly->secondary, (CodexLimitsWindow{6, 1, 2}));
}

TEST_F(CodexLimitsReaderTree, FiguresBeforeTheTailAreNotSeen)
{
    QByteArray later;
    // Each line is 52 bytes with its newline, so 200 of them make 10400. That pushes the figures
    // out of a 4096-byte tail but well within one of 1 << 20.
    for (int i = 0; i < 200; ++i)
        later += R"({"type":"response_item","payload":{"text":"hello"}})" "\n";
    tree.write(QStringLiteral("sessions/rollout-a.jsonl"), limitsLine(10) + "\n" + later, 100);
    EXPECT_EQ(read(4096), CodexLimitsState(LimitsNoData{100}));
    EXPECT_TRUE(availableSnapshot<CodexLimitsSnapshot>(read(1 << 20)));
}

} // namespace
