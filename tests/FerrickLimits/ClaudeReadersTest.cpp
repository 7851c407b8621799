/*
 * These tests feed two readers with hand-written JSON and check the limits state they report. The
 * static parse functions get text directly, while latest() runs over a temporary tree whose files
 * carry chosen modification times. States are compared as whole values, so both the kind of state
 * and the time inside it count. Plan usage takes its time from a sample in the file; a transcript
 * takes it from the file's modification time.
 */
#include "FerrickLimits/ClaudePlanUsageReader.h"
#include "FerrickLimits/ClaudeUsageReader.h"
#include "FerrickLimits/LimitsRoots.h"
#include "LimitsTestTree.h"

#include <gtest/gtest.h>

using namespace ferrick::limits;
using ferrick::limits::test::LimitsTestTree;

namespace {

// Plan usage

TEST(ClaudePlanUsageReader, TakesTheLastCompleteSampleInArrayOrder)
{
    // The third sample lacks "sd" and the fourth lacks "u", so the second one is used. Its "t" is
    // in milliseconds: 90500 becomes 90.5 seconds. The 140 comes through as it is, not cut to 100.
    const auto snapshot = ClaudePlanUsageReader::parse(
        R"({"samples":[{"t":1000,"u":{"fh":10,"sd":20}},{"t":90500,"u":{"fh":30,"sd":140}},{"t":5,"u":{"fh":50}},{"t":999999}]})");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->fiveHour.usedPercent, 30);
    EXPECT_EQ(snapshot->weekly.usedPercent, 140);
    EXPECT_EQ(snapshot->measuredAt, 90.5);
}

TEST(ClaudePlanUsageReader, UndecodableFilesGiveNothing)
{
    // In order: no samples, a fractional percentage, a sample without a time, "u" as a number,
    // "samples" as an object, an array at the top, and text that is not JSON. The failing text is
    // printed with the assertion, since the loop gives no other hint.
    for (const char *text : {R"({"samples":[]})", R"({"samples":[{"t":1,"u":{"fh":12.5,"sd":1}}]})",
                             R"({"samples":[{"u":{"fh":1,"sd":1}}]})", R"({"samples":[{"t":1,"u":3}]})",
                             R"({"samples":{}})", R"([])", "not json"})
        EXPECT_FALSE(ClaudePlanUsageReader::parse(text)) << text;
}

TEST(ClaudePlanUsageReader, StatesFollowTheFile)
{
    // The file goes through three stages. Absent, it means not installed. Present without a usable
    // sample, it means no data, dated by the file's modification time, 700. With a sample, the
    // time is the sample's own: 2000 ms gives 2.0, and 700 no longer matters.
    LimitsTestTree tree;
    const QString file = tree.path(QStringLiteral("Claude/plan-usage-history.json"));
    EXPECT_EQ(ClaudePlanUsageReader({file}).latest(), ClaudePlanUsageState(LimitsNotInstalled{}));
    tree.write(QStringLiteral("Claude/plan-usage-history.json"), R"({"samples":[]})", 700);
    EXPECT_EQ(ClaudePlanUsageReader({file}).latest(), ClaudePlanUsageState(LimitsNoData{700}));
    tree.write(QStringLiteral("Claude/plan-usage-history.json"), R"({"samples":[{"t":2000,"u":{"fh":1,"sd":2}}]})", 700);
    EXPECT_EQ(ClaudePlanUsageReader({file}).latest(),
              ClaudePlanUsageState(LimitsAvailable<ClaudePlanUsageSnapshot>{{{1}, {2}, 2.0}}));
    // A folder at the path still counts as present, so the answer is no data with the folder's own
    // time, and not "not installed".
    const QString folder = tree.makeFolder(QStringLiteral("folder"));
    LimitsTestTree::setModified(folder, 800);
    EXPECT_EQ(ClaudePlanUsageReader({folder}).latest(), ClaudePlanUsageState(LimitsNoData{800}));
}

// The Linux builds keep their data in the config home (an Electron
// application's folder); the data home is read when nothing is there.
TEST(ClaudePlanUsageReader, ReadsTheConfigHomeFirstThenTheDataHome)
{
    LimitsTestTree tree;
    const QStringList files = LimitsRoots::claudePlanUsageFiles(tree.path(QStringLiteral("config")),
                                                                tree.path(QStringLiteral("data")));
    ASSERT_EQ(files, (QStringList{tree.path(QStringLiteral("config/Claude/plan-usage-history.json")),
                                  tree.path(QStringLiteral("data/Claude/plan-usage-history.json"))}));
    // One reader serves all three calls, so latest() has to look at the paths again each time. It
    // reports 5 and 6 from the data home, then 40 and 9 once the config home has a file.
    ClaudePlanUsageReader reader(files);
    EXPECT_EQ(reader.latest(), ClaudePlanUsageState(LimitsNotInstalled{}));
    tree.write(QStringLiteral("data/Claude/plan-usage-history.json"), R"({"samples":[{"t":1000,"u":{"fh":5,"sd":6}}]})", 700);
    EXPECT_EQ(reader.latest(), ClaudePlanUsageState(LimitsAvailable<ClaudePlanUsageSnapshot>{{{5}, {6}, 1.0}}));
    tree.write(QStringLiteral("config/Claude/plan-usage-history.json"), R"({"samples":[{"t":3000,"u":{"fh":40,"sd":9}}]})", 900);
    EXPECT_EQ(reader.latest(), ClaudePlanUsageState(LimitsAvailable<ClaudePlanUsageSnapshot>{{{40}, {9}, 3.0}}));
}

// Transcripts

QByteArray usageLine(int input, int output = 0, int creation = 0, int read = 0)
{
    // The line has no newline at its end; callers add it, because the parser works on lines.
    return QStringLiteral(R"({"type":"assistant","message":{"role":"assistant","usage":{"input_tokens":%1,"output_tokens":%2,"cache_creation_input_tokens":%3,"cache_read_input_tokens":%4}}})")
        .arg(input).arg(output).arg(creation).arg(read).toUtf8();
}

QByteArray quotaLine(const char *status, double resetsAt)
{
    // The status is pasted in without JSON escaping, so it must hold no quotes or backslashes.
    // arg() writes a double with six significant digits, which keeps small times such as 200 exact
    // but would round a present-day epoch time.
    return QStringLiteral(R"({"quotaLimits":{"status":"%1","resetsAt":%2}})").arg(QLatin1String(status)).arg(resetsAt).toUtf8();
}

TEST(ClaudeUsageReaderParse, AddsUsageAndKeepsTheLastRejection)
{
    // The first line adds 10 + 5 + 100 + 1000 = 1115. The second has one count and no type or
    // role, yet adds 1, so absent counts are taken as zero: 1116.
    QByteArray tail = usageLine(10, 5, 100, 1000) + "\n" + R"({"message":{"usage":{"input_tokens":1}}})" + "\n";
    auto snapshot = ClaudeUsageReader::parse(tail, 42);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (ClaudeUsageSnapshot{1116, false, std::nullopt, 42}));

    // The later rejection wins, so the reset is 200. The "allowed" line after it neither clears
    // the flag nor brings in its 300. A rejection alone is enough for a snapshot, with a token
    // total of 0.
    tail = quotaLine("rejected", 100) + "\n" + quotaLine("rejected", 200) + "\n" + quotaLine("allowed", 300) + "\n";
    snapshot = ClaudeUsageReader::parse(tail, 42);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(*snapshot, (ClaudeUsageSnapshot{0, true, 200.0, 42}));
}

TEST(ClaudeUsageReaderParse, SkipsLinesThatDoNotDecode)
{
    // The cut first line, a quota without reset (its usage goes too), a
    // fractional count and a string count are each skipped whole.
    const QByteArray tail = "ut\":3}}}\n"
                            R"({"message":{"usage":{"input_tokens":500}},"quotaLimits":{"status":"rejected"}})" "\n"
                            R"({"message":{"usage":{"input_tokens":1.5}}})" "\n"
                            R"({"message":{"usage":{"input_tokens":"7"}}})" "\n"
                            + usageLine(3) + "\n";
    // A bad line costs just that line. The 500 tokens do not reach the total, and the rejection
    // without a reset time does not set the flag, which leaves the 3 of the last line.
    const auto snapshot = ClaudeUsageReader::parse(tail, 1);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->tokensUsed, 3);
    EXPECT_FALSE(snapshot->isRateLimited);

    // Lines that decode but hold neither usage nor a rejection give no snapshot, rather than one
    // with zero tokens.
    EXPECT_FALSE(ClaudeUsageReader::parse(R"({"type":"user"})" "\n{}\n", 1)) << "no usage, no rejection";
    EXPECT_FALSE(ClaudeUsageReader::parse("", 1));
    // 0xA9 is a UTF-8 continuation byte and cannot begin a character. No newline follows it, so it
    // shares a line with the one usage record, and nothing is left to report.
    EXPECT_FALSE(ClaudeUsageReader::parse("\xA9" + usageLine(3), 1)) << "starts inside a multi-byte character";
}

TEST(ClaudeUsageReaderParse, TotalStopsAtTheLargestValue)
{
    // Each count is 807 below the largest qint64, so adding the second one already passes the
    // limit. The sum must stay at the maximum and not wrap round to a negative number.
    const QByteArray big = R"({"message":{"usage":{"input_tokens":9223372036854775000,"output_tokens":9223372036854775000}}})";
    const auto snapshot = ClaudeUsageReader::parse(big + "\n" + big + "\n", 1);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->tokensUsed, std::numeric_limits<qint64>::max());
}

// Fixture with a fresh tree for each test. The "projects" folder is not made here, so a test
// begins in the not-installed state.
class ClaudeUsageReaderTree : public ::testing::Test
{
protected:
    // Builds a new reader and a new tail reader on each call, so no result can depend on what an
    // earlier call saw.
    ClaudeUsageState read(qint64 tailBytes = ClaudeUsageReader::defaultTailBytes)
    {
        return ClaudeUsageReader(tree.path(QStringLiteral("projects")), std::make_shared<LiveLimitsTailReader>(), tailBytes)
            .latest();
    }
    LimitsTestTree tree;
};

TEST_F(ClaudeUsageReaderTree, RootStates)
{
    // A missing root and a plain file in its place both mean not installed. The file has to go
    // before the folder can take its name. An empty folder gives no data without a time; a
    // transcript without usage gives no data with that file's time, 300.
    EXPECT_EQ(read(), ClaudeUsageState(LimitsNotInstalled{}));
    tree.write(QStringLiteral("projects"), "a file");
    EXPECT_EQ(read(), ClaudeUsageState(LimitsNotInstalled{}));
    QFile::remove(tree.path(QStringLiteral("projects")));
    tree.makeFolder(QStringLiteral("projects"));
    EXPECT_EQ(read(), ClaudeUsageState(LimitsNoData{}));
    tree.write(QStringLiteral("projects/p/s.jsonl"), R"({"type":"user"})" "\n", 300);
    EXPECT_EQ(read(), ClaudeUsageState(LimitsNoData{300}));
}

TEST_F(ClaudeUsageReaderTree, PicksTheFreshestVisibleTranscript)
{
    // Each file holds a different token count, so a wrong pick shows at once which file was read.
    // The right one lies three folders down, so the search must descend.
    tree.write(QStringLiteral("projects/a/old.jsonl"), usageLine(1) + "\n", 100);
    tree.write(QStringLiteral("projects/b/deep/er/new.jsonl"), usageLine(2) + "\n", 200);
    // Passed over although newer: capital extension, hidden folder, hidden file, link, other extension.
    tree.write(QStringLiteral("projects/c/caps.JSONL"), usageLine(90) + "\n", 900);
    tree.write(QStringLiteral("projects/.hidden/h.jsonl"), usageLine(91) + "\n", 900);
    tree.write(QStringLiteral("projects/c/.h.jsonl"), usageLine(92) + "\n", 900);
    tree.write(QStringLiteral("projects/c/s.json"), usageLine(93) + "\n", 900);
    // The target lies outside "projects" and is newer than the right file, so a reader that
    // followed the link would report 94.
    const QString target = tree.write(QStringLiteral("outside.jsonl"), usageLine(94) + "\n", 900);
    ASSERT_TRUE(QFile::link(target, tree.path(QStringLiteral("projects/c/link.jsonl"))));

    const auto snapshot = availableSnapshot<ClaudeUsageSnapshot>(read());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->tokensUsed, 2);
    EXPECT_EQ(snapshot->measuredAt, 200);
}

TEST_F(ClaudeUsageReaderTree, ReadsOnlyTheTail)
{
    // A short transcript is read whole, its first line included.
    tree.write(QStringLiteral("projects/s.jsonl"), usageLine(5) + "\n" + usageLine(6) + "\n", 10);
    // The two records add up to 5 + 6 = 11.
    EXPECT_EQ(availableSnapshot<ClaudeUsageSnapshot>(read())->tokensUsed, 11);
    // A usage record before the tail does not count.
    QByteArray padding(4000, ' ');
    // The 4000 bytes of padding sit on a line of their own between the records. A tail of 1000
    // bytes starts inside that line, which is then dropped as cut off, and the last record alone
    // gives 6.
    tree.write(QStringLiteral("projects/s.jsonl"), usageLine(5) + "\n" + R"({"p":")" + padding + "\"}\n" + usageLine(6) + "\n", 10);
    EXPECT_EQ(availableSnapshot<ClaudeUsageSnapshot>(read(1000))->tokensUsed, 6);
}

} // namespace
