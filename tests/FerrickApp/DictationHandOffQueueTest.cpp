/*
 * Checks that hand-offs run one at a time, in order, and that a stuck one cannot block the rest.
 * Jobs made by the fixture log their start and store their finished callback, so a test decides
 * when, or how often, a job ends. The manual queue supplies the time for the stall limit.
 */
#include "FerrickApp/dictation/DictationHandOffQueue.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

namespace ferrick::app {
namespace {

class DictationHandOffQueueTest : public ::testing::Test
{
protected:
    /// A job that logs its start and keeps its `finished` for the test to call.
    DictationHandOffQueue::Job job(const QString &name)
    {
        return [this, name](DictationHandOffQueue::Finished finished) {
            log.append(QStringLiteral("start ") + name);
            pending.push_back(std::move(finished));
        };
    }

    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    // A job may run for 15 seconds before it is given up, measured on the manual clock.
    DictationHandOffQueue handOffs{queue, 15.0};
    QStringList log;
    std::vector<DictationHandOffQueue::Finished> pending;
};

TEST_F(DictationHandOffQueueTest, AJobStartsOnlyAfterTheOneBeforeItFinished)
{
    handOffs.enqueue(job(QStringLiteral("a")));
    handOffs.enqueue(job(QStringLiteral("b")));
    EXPECT_EQ(log, QStringList{QStringLiteral("start a")});
    // The running job is not counted as waiting.
    EXPECT_EQ(handOffs.waitingCount(), 1u);

    pending.at(0)();
    EXPECT_EQ(log, (QStringList{QStringLiteral("start a"), QStringLiteral("start b")}));
    pending.at(1)();
    EXPECT_FALSE(handOffs.isBusy());
}

TEST_F(DictationHandOffQueueTest, ALateSecondCallOfAnEarlierJobsCallbackDoesNotEndTheRunningJob)
{
    handOffs.enqueue(job(QStringLiteral("a")));
    handOffs.enqueue(job(QStringLiteral("b")));
    handOffs.enqueue(job(QStringLiteral("c")));
    pending.at(0)();
    // By now b is running. If this repeated call ended it, c would start and appear in the log.
    pending.at(0)();
    EXPECT_EQ(log, (QStringList{QStringLiteral("start a"), QStringLiteral("start b")}));
    EXPECT_TRUE(handOffs.isBusy());
}

TEST_F(DictationHandOffQueueTest, JobsThatFinishAtOnceAllRunInOrder)
{
    // These jobs call finished before they return, so the queue must cope with a job ending inside
    // its own start and be idle again for the next enqueue.
    for (int i = 0; i < 500; ++i)
        handOffs.enqueue([this, i](DictationHandOffQueue::Finished finished) {
            log.append(QString::number(i));
            finished();
        });
    ASSERT_EQ(log.size(), 500);
    EXPECT_EQ(log.first(), QStringLiteral("0"));
    EXPECT_EQ(log.last(), QStringLiteral("499"));
    EXPECT_FALSE(handOffs.isBusy());
}

TEST_F(DictationHandOffQueueTest, AJobThatNeverFinishesIsGivenUpAndTheNextRuns)
{
    int stalls = 0;
    handOffs.setOnStall([&stalls] { ++stalls; });
    handOffs.enqueue(job(QStringLiteral("a")));
    handOffs.enqueue(job(QStringLiteral("b")));

    // 14.9 seconds stays below the limit of 15; another 0.2 makes 15.1 and gives up a, which
    // starts b.
    queue.advance(14.9);
    EXPECT_EQ(log.size(), 1);
    queue.advance(0.2);
    EXPECT_EQ(stalls, 1);
    EXPECT_EQ(log, (QStringList{QStringLiteral("start a"), QStringLiteral("start b")}));

    // The given-up job finishing late does not end the one that runs now.
    pending.at(0)();
    EXPECT_TRUE(handOffs.isBusy());
    pending.at(1)();
    EXPECT_FALSE(handOffs.isBusy());
    // Well past b's own limit: a job that finished in time must not be counted as stalled later.
    queue.advance(30);
    EXPECT_EQ(stalls, 1);
}

} // namespace
} // namespace ferrick::app
