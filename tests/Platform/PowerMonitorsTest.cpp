/*
 * Tests the memory pressure monitor at two levels. The static parsing and threshold functions are
 * called with literal values, while the watcher runs against a temporary file that the test
 * replaces. A rise travels from the watcher through CountingQueue, which runs the callback on the
 * posting thread and then wakes the test waiting on the count.
 */
#include "Platform/posix/PsiMemoryPressureMonitor.h"

#include "Platform/MainQueue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>

using ferrick::platform::PsiMemoryPressureMonitor;

namespace {

// Runs posted work at once on the posting thread and counts it, so the test
// can wait for the watcher thread's report.
class CountingQueue final : public ferrick::platform::MainQueue
{
public:
    void post(std::function<void()> task) override
    {
        // The task runs before the lock is taken, so a task that posts again does not deadlock.
        // Counting afterwards means a waiter that sees the count also sees what the task wrote.
        task();
        std::lock_guard lock(mutex);
        ++posts;
        changed.notify_all();
    }
    TaskId postAfter(double, std::function<void()> task) override
    {
        post(std::move(task));
        return 1;
    }
    void cancel(TaskId) override {}

    bool waitFor(int count, std::chrono::seconds deadline)
    {
        std::unique_lock lock(mutex);
        // The predicate also covers a post that came before the wait began; false means the
        // deadline passed first.
        return changed.wait_for(lock, deadline, [&] { return posts >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int posts = 0;
};

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path + ".new");
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    // Closing flushes the buffered text, so the rename publishes the full contents.
    file.close();
    // Replaced in one step: the watcher gives up on a file it finds missing.
    return std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0;
}

} // namespace

TEST(PsiMemoryPressureMonitor, ReadsTheSomeAverageAndRisesOnlyWhenCrossingUp)
{
    const QByteArray text = "some avg10=12.50 avg60=3.00 avg300=1.00 total=100\n"
                            "full avg10=40.00 avg60=0.00 avg300=0.00 total=5\n";
    EXPECT_EQ(PsiMemoryPressureMonitor::someAverage10(text), 12.5);
    EXPECT_EQ(PsiMemoryPressureMonitor::someAverage10("full avg10=40.00\n"), std::nullopt);
    EXPECT_EQ(PsiMemoryPressureMonitor::someAverage10("some avg10=x\n"), std::nullopt);

    EXPECT_TRUE(PsiMemoryPressureMonitor::isRise(std::nullopt, 10.0));
    // Together these rows put the threshold above 9.99 and no higher than 10.
    EXPECT_TRUE(PsiMemoryPressureMonitor::isRise(9.99, 25.0));
    EXPECT_FALSE(PsiMemoryPressureMonitor::isRise(15.0, 25.0)) << "still high is not a new rise";
    EXPECT_FALSE(PsiMemoryPressureMonitor::isRise(1.0, 9.0));
}

TEST(PsiMemoryPressureMonitor, AFileThatCannotBeArmedIsReadAndReportsEachRise)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("memory");
    ASSERT_TRUE(writeFile(path, "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"));
    CountingQueue queue;
    // Incremented on the watcher thread, so it is declared outside the block and outlives the
    // monitor.
    int rises = 0;
    {
        PsiMemoryPressureMonitor monitor(queue, path, 20);
        auto watch = monitor.observeRise([&rises] { ++rises; });
        ASSERT_TRUE(writeFile(path, "some avg10=35.00 avg60=0.00 avg300=0.00 total=9\n"));
        ASSERT_TRUE(queue.waitFor(1, std::chrono::seconds(30)));
        EXPECT_EQ(rises, 1);
    } // the destructor wakes and joins the watcher
    EXPECT_EQ(rises, 1);
}
