/*
 * Feeds the activity detector hand-made process samples and points the process reader at a made-up
 * proc folder. Each observe() call is judged against the samples before it, so the calls in a test
 * form one sequence whose order and dates in seconds matter.
 */
#include "FerrickAwake/AgentActivity.h"
#include "FerrickAwake/ProcProcessListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::awake {
namespace {

// CPU times are in nanoseconds, so this is one millisecond.
constexpr std::uint64_t ms = 1000000;

ProcessRecord record(std::int32_t pid, std::int32_t parent, const char *name, std::uint64_t cpu)
{
    return {pid, parent, QString::fromUtf8(name), cpu};
}

// The tree's times are added up: 100 ms for the parent and 150 ms for its child make 250 ms in 5
// s, or 5 %. The parent alone would be at 2 %. The second detector sees 240 ms, 4.8 %, and stays
// idle.
TEST(AgentActivityDetector, FirstSampleIsFalseThenSharesOfTheWholeTreeDecide)
{
    AgentActivityDetector detector;
    EXPECT_FALSE(detector.observe({record(10, 1, "claude", 0), record(11, 10, "node", 0)}, 100));
    // 0.25 s over 5 s is exactly the threshold: busy.
    EXPECT_TRUE(detector.observe({record(10, 1, "claude", 100 * ms), record(11, 10, "node", 150 * ms)}, 105));
    EXPECT_EQ(detector.lastActivity, 105);

    AgentActivityDetector below;
    below.observe({record(10, 1, "claude", 0)}, 100);
    EXPECT_FALSE(below.observe({record(10, 1, "claude", 240 * ms)}, 105));
}

TEST(AgentActivityDetector, NewProcessesBusyATreeAndTheHoldEndsAfterItsLength)
{
    // The new codex process counts as activity at date 5 although it has used no time. The hold
    // runs from there, so 125 is still inside it and 125.5 is not.
    AgentActivityDetector detector;
    detector.observe({record(5, 1, "bash", 0)}, 0);
    EXPECT_TRUE(detector.observe({record(5, 1, "bash", 0), record(6, 5, "codex", 0)}, 5)) << "a new watched process";
    EXPECT_TRUE(detector.observe({record(5, 1, "bash", 0)}, 125)) << "held exactly 120 s";
    EXPECT_FALSE(detector.observe({record(5, 1, "bash", 0)}, 125.5));
    EXPECT_FALSE(detector.observe({record(5, 1, "bash", 0)}, 125.5)) << "same date: previous answer";
    EXPECT_FALSE(detector.observe({record(5, 1, "bash", 9000 * ms)}, 100)) << "earlier date: previous answer";
}

TEST(AgentActivityDetector, OnlyExactNamesAreWatchedAndAReusedIdCountsItsWholeTime)
{
    AgentActivityDetector detector;
    detector.observe({record(7, 1, "Claude", 0), record(8, 1, "claude-code", 0), record(9, 1, "claude", 5000 * ms)}, 0);
    EXPECT_FALSE(detector.observe({record(7, 1, "Claude", 9000 * ms), record(8, 1, "claude-code", 9000 * ms),
                                   record(9, 1, "claude", 5000 * ms)},
                                  5));
    // The counter went backwards: the process is new under an old id.
    EXPECT_TRUE(detector.observe({record(9, 1, "claude", 300 * ms)}, 10));
}

TEST(AgentActivityDetector, ParentCyclesAreWalkedOnce)
{
    // Each process names the other as its parent, so a walk that did not remember visited
    // processes would never end.
    AgentActivityDetector detector;
    detector.observe({record(2, 3, "claude", 0), record(3, 2, "sh", 0)}, 0);
    EXPECT_FALSE(detector.observe({record(2, 3, "claude", 0), record(3, 2, "sh", 0)}, 5));
}

class ProcTree
{
public:
    void add(int pid, const QByteArray &stat, const QByteArray *comm)
    {
        const QString folder = dir.path() + QStringLiteral("/%1").arg(pid);
        QDir().mkpath(folder);
        write(folder + QStringLiteral("/stat"), stat);
        if (comm)
            write(folder + QStringLiteral("/comm"), *comm);
    }
    // Returns void because GoogleTest's ASSERT macros return from the function they stand in.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

TEST(ProcProcessListing, ReadsParentTimeAndNameWhateverTheNameHolds)
{
    ProcTree proc;
    const QByteArray claude("claude\n");
    // A title with spaces and ")" must not shift the fields; utime 150, stime 50 ticks.
    proc.add(42, "42 (a b) c) S 7 42 42 0 -1 4194304 1 0 0 0 150 50 0 0 20 0 1 0 100 0 0\n", &claude);
    const QByteArray odd("x) y (z\n");
    // The name runs from the first "(" to the last ")", and the fields are counted from there.
    // Here 3 + 4 ticks at 100 per second give 70 ms.
    proc.add(43, "43 (x) y (z) R 42 1 1 0 -1 0 0 0 0 0 3 4 0 0 20 0 1 0 1 0 0\n", &odd);
    proc.add(44, "44 (nocomm) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 1 0 0\n", nullptr);
    proc.add(45, "45 (broken) S\n", &claude);
    ProcTree::write(proc.dir.path() + QStringLiteral("/self"), "not a process");

    std::vector<ProcessRecord> records = ProcProcessListing(QFile::encodeName(proc.dir.path()), 100).snapshot();
    // A directory listing promises no order by process id, so the records are sorted before they
    // are checked by position.
    std::ranges::sort(records, {}, &ProcessRecord::pid);
    ASSERT_EQ(records.size(), 3u) << "the malformed stat is left out";
    EXPECT_EQ(records[0], (ProcessRecord{42, 7, QStringLiteral("claude"), 2000 * ms}));
    EXPECT_EQ(records[1], (ProcessRecord{43, 42, QStringLiteral("x) y (z"), 70 * ms}));
    EXPECT_EQ(records[2].name, QStringLiteral("nocomm")) << "without comm, the name in the stat";
}

TEST(ProcProcessListing, MissingRootGivesNothing)
{
    EXPECT_TRUE(ProcProcessListing("/nonexistent/proc", 100).snapshot().empty());
}

} // namespace
} // namespace ferrick::awake
