// The main-thread stall records: what fails a desktop case (a running
// program's stall over the threshold, less the time it sat ready without a
// processor; never the start-up or the quit), the
// phase of a stall beginning now, and the file read back: one stall per
// process and number, at its longest, ended once any record says so, torn
// lines left out.
#include "FerrickCore/MainThreadStalls.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrick::core {
namespace {

namespace stalls = MainThreadStalls;

// Processor time and queued time are derived from `ms`, a half and a quarter, so 400 ms gives 200
// and 100, the figures the description test expects. The quotes in the parent's name make the
// read-back test cover escaping. `displayQueuedMs` is left at its default.
stalls::Stall stallOf(qint64 pid, int id, stalls::Phase phase, qint64 ms, bool ended)
{
    stalls::Stall stall;
    stall.pid = pid;
    stall.id = id;
    stall.phase = phase;
    stall.ms = ms;
    stall.cpuMs = ms / 2;
    stall.ended = ended;
    stall.delivery = {QStringLiteral("MetaCall"), QStringLiteral("QObject"), QStringLiteral("main queue"),
                      QStringLiteral("QWidget"), QStringLiteral("panel \"x\""), 2};
    stall.queuedMs = ms / 4;
    stall.wait = QStringLiteral("display");
    stall.waitDetail = QStringLiteral("poll on the X connection (fd 5)");
    stall.waitLooks = 3;
    stall.looks = 4;
    return stall;
}

// The columns are the inputs to the verdict, and `fails` says whether the stall counts against the
// program.
struct VerdictRow {
    std::string name;
    stalls::Phase phase;
    qint64 ms;
    qint64 queuedMs;
    QString wait;
    qint64 displayQueuedMs;
    bool fails;
};

void PrintTo(const VerdictRow &row, std::ostream *out)
{
    *out << row.name;
}

class MainThreadStallsVerdict : public ::testing::TestWithParam<VerdictRow>
{
};

TEST_P(MainThreadStallsVerdict, CountsOnlyARunningStallOverTheThreshold)
{
    const VerdictRow &row = GetParam();
    stalls::Stall stall = stallOf(1, 1, row.phase, row.ms, true);
    // Cleared because a stall's own time never falls below its processor time. With the half set
    // by `stallOf`, the row of 600 ms with 400 queued would be left with 300 instead of 200 and
    // would count.
    stall.cpuMs = 0;
    stall.queuedMs = row.queuedMs;
    stall.wait = row.wait;
    stall.displayQueuedMs = row.displayQueuedMs;
    EXPECT_EQ(stalls::counts(stall), row.fails);
}

// The threshold itself doesn't count, only more than it. Time spent queued for a processor is
// taken off first: 600 - 400 = 200 passes, 600 - 300 = 300 fails. The display server's own queued
// time is taken off as well, but only when the wait is display or working: 900 - 100 - 600 = 200
// passes, while the same figures with a disk wait leave 800 and fail. Start-up and quitting don't
// count even at 5000 ms.
INSTANTIATE_TEST_SUITE_P(
    Table, MainThreadStallsVerdict,
    ::testing::Values(
        VerdictRow{"RunningOverThreshold", stalls::Phase::Running, stalls::failThresholdMs + 1, 0, {}, 0, true},
        VerdictRow{"RunningAtThreshold", stalls::Phase::Running, stalls::failThresholdMs, 0, {}, 0, false},
        VerdictRow{"RunningLong", stalls::Phase::Running, 5000, 0, {}, 0, true},
        VerdictRow{"MostlyWaitingForAProcessor", stalls::Phase::Running, 600, 400, {}, 0, false},
        VerdictRow{"OverThresholdBesidesWaitingForAProcessor", stalls::Phase::Running, 600, 300, {}, 0, true},
        VerdictRow{"OnADisplayServerWaitingForAProcessor", stalls::Phase::Running, 900, 100, "display", 600, false},
        VerdictRow{"OnADisplayServerThatWorked", stalls::Phase::Running, 900, 100, "display", 200, true},
        VerdictRow{"TheDisplayServersDelayDuringAnotherWait", stalls::Phase::Running, 900, 100, "disk", 600, true},
        VerdictRow{"LooksFoundItWorkingWhileTheDisplayServerWaited", stalls::Phase::Running, 900, 100, "working", 600, false},
        VerdictRow{"LooksFoundItWorkingAndTheDisplayServerWorked", stalls::Phase::Running, 900, 100, "working", 200, true},
        VerdictRow{"StartUpLong", stalls::Phase::StartUp, 5000, 0, {}, 0, false},
        VerdictRow{"QuittingLong", stalls::Phase::Quitting, 5000, 0, {}, 0, false}),
    [](const ::testing::TestParamInfo<VerdictRow> &info) { return info.param.name; });

// Processor time is the lower bound of the program's own share. Here 900 - 800 leaves 100, but the
// thread used 300 ms of processor time, so 300 is taken and the stall counts.
TEST(MainThreadStalls, ItsOwnProcessorTimeIsAlwaysTheProgramsOwn)
{
    stalls::Stall stall = stallOf(1, 1, stalls::Phase::Running, 900, true);
    stall.cpuMs = 300;
    stall.queuedMs = 800;
    EXPECT_EQ(stalls::ownMs(stall), 300);
    EXPECT_TRUE(stalls::counts(stall));
}

TEST(MainThreadStalls, PhaseFollowsLaunchAndQuit)
{
    // The first flag says the launch is done and the second that a quit has begun; the quit flag
    // decides whenever it is set.
    EXPECT_EQ(stalls::phaseOf(false, false), stalls::Phase::StartUp);
    EXPECT_EQ(stalls::phaseOf(true, false), stalls::Phase::Running);
    EXPECT_EQ(stalls::phaseOf(true, true), stalls::Phase::Quitting);
    // A quit during the launch is a quit too.
    EXPECT_EQ(stalls::phaseOf(false, true), stalls::Phase::Quitting);
}

TEST(MainThreadStalls, LineReadsBackAsWritten)
{
    for (const stalls::Phase phase : {stalls::Phase::StartUp, stalls::Phase::Running, stalls::Phase::Quitting}) {
        const stalls::Stall stall = stallOf(4242, 7, phase, 812, false);
        const QByteArray text = stalls::line(stall);
        EXPECT_TRUE(text.endsWith('\n'));
        EXPECT_EQ(text.count('\n'), 1);
        // The line feed is chopped off here, so a record must parse without its terminator.
        EXPECT_EQ(stalls::parse(text.chopped(1)), stall);
    }
}

// A stall is known by process and number together: number 1 of process 10 and number 1 of process
// 11 stay apart. The three records of 10/1, at 120, 1120 and 1180 ms, become one.
TEST(MainThreadStalls, FileKeepsEachStallAtItsLongestAndEnded)
{
    const QByteArray contents = stalls::line(stallOf(10, 1, stalls::Phase::Running, 120, false))
        + stalls::line(stallOf(11, 1, stalls::Phase::StartUp, 300, true))
        + stalls::line(stallOf(10, 1, stalls::Phase::Running, 1120, false))
        + stalls::line(stallOf(10, 2, stalls::Phase::Running, 130, true))
        + stalls::line(stallOf(10, 1, stalls::Phase::Running, 1180, true))
        // A later process's record torn by its end.
        + stalls::line(stallOf(12, 1, stalls::Phase::Running, 9000, false)).left(40);

    const QList<stalls::Stall> found = stalls::merged(contents);
    ASSERT_EQ(found.size(), 3);
    // Results stand in the order in which each stall first appeared, not by length or process, so
    // 10/1 keeps the first place although its last record comes after the others.
    EXPECT_EQ(found.at(0).pid, 10);
    EXPECT_EQ(found.at(0).id, 1);
    EXPECT_EQ(found.at(0).ms, 1180);
    EXPECT_TRUE(found.at(0).ended);
    EXPECT_EQ(found.at(1).pid, 11);
    EXPECT_EQ(found.at(2).id, 2);

    // The torn record claimed 9000 ms, so 1180 also shows that it was left out.
    const std::optional<stalls::Stall> longest = stalls::longestRunning(found);
    ASSERT_TRUE(longest.has_value());
    EXPECT_EQ(longest->ms, 1180);
    // A list holding only a start-up stall has no longest running one, however long that stall
    // was.
    EXPECT_FALSE(stalls::longestRunning({stallOf(1, 1, stalls::Phase::StartUp, 900, true)}).has_value());
}

// With no record marked as ended, as when the process dies during the stall, the merged stall
// keeps its greatest length and is described as unfinished.
TEST(MainThreadStalls, StallThatDidNotEndStaysUnendedAtItsLongest)
{
    const QList<stalls::Stall> found =
        stalls::merged(stalls::line(stallOf(10, 1, stalls::Phase::Running, 120, false))
                       + stalls::line(stallOf(10, 1, stalls::Phase::Running, 2120, false)));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.constFirst().ms, 2120);
    EXPECT_FALSE(found.constFirst().ended);
    EXPECT_TRUE(stalls::describe(found.constFirst()).contains(QStringLiteral("still going on")));
}

TEST(MainThreadStalls, DescriptionNamesTheDelivery)
{
    const QString text = stalls::describe(stallOf(1, 1, stalls::Phase::Running, 400, true));
    EXPECT_TRUE(text.startsWith(QStringLiteral("400 ms (cpu 200 ms, 100 ms waiting for a processor)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MetaCall to QObject \"main queue\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("child of QWidget"))) << text.toStdString();
    // The count shows how many looks at the thread found this wait, out of all that were made.
    EXPECT_TRUE(text.contains(QStringLiteral("waiting on display: poll on the X connection (fd 5) (3 of 4 looks)")))
        << text.toStdString();

    // Each part taken away must drop its own phrase. `waitDetail` is still set, so the missing
    // wait text shows that `wait` alone decides whether it is printed.
    stalls::Stall outside = stallOf(1, 1, stalls::Phase::Quitting, 400, true);
    outside.delivery = {};
    outside.wait.clear();
    outside.queuedMs = 0;
    const QString quit = stalls::describe(outside);
    EXPECT_TRUE(quit.contains(QStringLiteral("outside any event delivery"))) << quit.toStdString();
    EXPECT_TRUE(quit.contains(QStringLiteral("[quitting]"))) << quit.toStdString();
    EXPECT_FALSE(quit.contains(QStringLiteral("waiting on"))) << quit.toStdString();
    // The bracket closes right after the processor time: a queued time of zero is left out, not
    // printed as 0 ms.
    EXPECT_TRUE(quit.startsWith(QStringLiteral("400 ms (cpu 200 ms)"))) << quit.toStdString();
}

} // namespace
} // namespace ferrick::core
