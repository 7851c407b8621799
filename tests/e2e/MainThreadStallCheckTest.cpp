// The desktop cases' verdict on Ondrel's main-thread stalls: an allowance
// covers only its own case and the delivery it names, so a new stall in an
// allowed case still fails it; a case's own reason allows all of its stalls;
// start-up never fails a case. Each known fault names its case and the fault.
#include "MainThreadStallCheck.h"

#include <gtest/gtest.h>

namespace ferrick::e2e {
namespace {

namespace stalls = core::MainThreadStalls;

// The id is taken from the length, so stalls of different lengths in one list also have different
// ids. The receiver's name is the part an allowance's delivery text is compared with, through the
// stall's description.
stalls::Stall stallIn(const QString &receiverName, qint64 ms, stalls::Phase phase = stalls::Phase::Running)
{
    stalls::Stall stall;
    stall.pid = 7;
    stall.id = int(ms);
    stall.phase = phase;
    stall.ms = ms;
    stall.ended = true;
    stall.delivery = {QStringLiteral("Timer"), QStringLiteral("QTimer"), receiverName, {}, {}, 1};
    return stall;
}

// The closing quote belongs to the text searched for, so an allowance for "sweep" doesn't cover a
// timer named "sweeper".
const std::vector<StallAllowance> allowances{
    {QStringLiteral("Suite.Case"), QStringLiteral("QTimer \"sweep\""), QStringLiteral("the sweep reads the disk")},
    {QStringLiteral("Table/Rows.*"), QStringLiteral("QTimer \"poll\""), QStringLiteral("the poll waits on a peer")},
};

// Two stalls in the same case show that an allowance excuses the delivery it names and not the
// whole case.
TEST(MainThreadStallCheck, AllowanceCoversOnlyItsCaseAndDelivery)
{
    const QList<stalls::Stall> found{stallIn(QStringLiteral("sweep"), 900), stallIn(QStringLiteral("other"), 400)};

    const StallVerdict inCase = judgeStalls(QStringLiteral("Suite.Case"), found, allowances);
    ASSERT_EQ(inCase.allowed.size(), 1);
    EXPECT_EQ(inCase.allowed.constFirst().second, QStringLiteral("the sweep reads the disk"));
    ASSERT_EQ(inCase.failing.size(), 1);
    EXPECT_EQ(inCase.failing.constFirst().ms, 400);
    ASSERT_TRUE(inCase.longest.has_value());
    EXPECT_EQ(inCase.longest->ms, 900);

    // This name begins with "Suite.Case", but a pattern without '*' must be equal, so both stalls
    // fail.
    const StallVerdict elsewhere = judgeStalls(QStringLiteral("Suite.CaseTwo"), found, allowances);
    EXPECT_TRUE(elsewhere.allowed.isEmpty());
    EXPECT_EQ(elsewhere.failing.size(), 2);

    const StallVerdict row =
        judgeStalls(QStringLiteral("Table/Rows.Case/Row"), {stallIn(QStringLiteral("poll"), 300)}, allowances);
    EXPECT_EQ(row.allowed.size(), 1);
    EXPECT_TRUE(row.failing.isEmpty());
}

// Of the four stalls only the 400 ms one counts: the two of 5000 ms belong to start-up and
// quitting, and 200 ms is too short. That one stall is allowed when the case gives a reason and
// fails when it doesn't.
TEST(MainThreadStallCheck, CaseReasonAllowsItsStallsAndStartUpNeverFails)
{
    const QList<stalls::Stall> found{stallIn(QStringLiteral("other"), 400),
                                     stallIn(QStringLiteral("launch"), 5000, stalls::Phase::StartUp),
                                     stallIn(QStringLiteral("quit"), 5000, stalls::Phase::Quitting),
                                     stallIn(QStringLiteral("short"), 200)};

    const StallVerdict own = judgeStalls(QStringLiteral("Any.Case"), found, allowances, QStringLiteral("it must"));
    EXPECT_TRUE(own.failing.isEmpty());
    EXPECT_EQ(own.allowed.size(), 1);

    // Without a case reason the table decides, and neither of its rows names this case.
    const StallVerdict strict = judgeStalls(QStringLiteral("Any.Case"), found, allowances);
    ASSERT_EQ(strict.failing.size(), 1);
    EXPECT_EQ(strict.failing.constFirst().delivery.name, QStringLiteral("other"));
    // The longest stall is sought among the running ones, so the 5000 ms at start-up and quitting
    // don't hide the 400 ms.
    EXPECT_EQ(strict.longest->ms, 400);
}

// The loop has nothing to check while the table is empty and takes effect with the first row
// added. An empty delivery is not refused, because it is the way to allow any stall of the named
// case.
TEST(MainThreadStallCheck, EveryKnownFaultNamesItsCaseAndFault)
{
    for (const StallAllowance &allowance : knownStallFaults()) {
        EXPECT_FALSE(allowance.testName.isEmpty());
        EXPECT_NE(allowance.testName, QStringLiteral("*")) << "an allowance covers named cases, never every one";
        EXPECT_FALSE(allowance.reason.trimmed().isEmpty()) << allowance.testName.toStdString();
    }
}

} // namespace
} // namespace ferrick::e2e
