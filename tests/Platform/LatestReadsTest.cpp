#include "Platform/LatestReads.h"

#include "Platform/fake/HeldReads.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace ferrick::platform;
using namespace std::chrono_literals;

namespace {

/// A read that waits until the test lets it go (or `limit` passes, so a
/// fault shows as a failure rather than a hang), and tells when it began and
/// when it is done.
class Gate
{
public:
    /// Blocks the calling read; true when it was let go, false at the limit.
    bool pass(std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        return m_changed.wait_for(lock, limit, [&] { return m_open; });
    }
    /// The read is done with everything it touches.
    void leave()
    {
        std::lock_guard lock(m_mutex);
        ++m_left;
        m_changed.notify_all();
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitEntered(int count, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_entered >= count; });
    }
    bool waitLeft(int count, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_left >= count; });
    }
    int left()
    {
        std::lock_guard lock(m_mutex);
        return m_left;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
    int m_left = 0;
};

/// Runs every read on a thread of its own, as reads that overlap would.
class ThreadPerRead final : public ReadRunning
{
public:
    ~ThreadPerRead() override
    {
        for (std::thread &thread : m_threads)
            thread.join();
    }
    void run(std::function<void()> task) override { m_threads.emplace_back(std::move(task)); }

private:
    std::vector<std::thread> m_threads;
};

/// Runs the main queue until `done` holds, or gives up after 10 s.
template<typename F>
bool settle(ManualMainQueue &queue, F done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        queue.runPending();
        std::this_thread::yield();
    }
    return true;
}

struct LatestReadsFixture : testing::Test {
    ManualClock clock;
    ManualMainQueue queue{clock};
    std::vector<int> taken;
};

TEST_F(LatestReadsFixture, AnswersAreTakenOnTheMainQueueAndALaterRequestSupersedesOneNotMadeYet)
{
    HeldReads held;
    LatestReads reads(held, queue);
    int made = 0;
    const auto ask = [&](int value) {
        reads.read<int>([&made, value] { return ++made, value; }, [this](int v) { taken.push_back(v); });
    };
    ask(1);
    EXPECT_TRUE(reads.isReading());
    held.runAll();
    EXPECT_TRUE(taken.empty()) << "taken only when the main queue gets to it";
    queue.runPending();
    EXPECT_EQ(taken, std::vector<int>{1});
    EXPECT_FALSE(reads.isReading());

    ask(2);
    ask(3);
    held.runAll();
    queue.runPending();
    EXPECT_EQ(made, 2) << "the request asked before a later one started is not made";
    EXPECT_EQ(taken, (std::vector<int>{1, 3}));

    // Work that is not a read runs in order with the reads, superseded or not.
    std::vector<std::string> order;
    reads.read<int>([&] { return order.push_back("read"), 4; }, [](int) {});
    reads.run([&] { order.push_back("work"); });
    reads.cancel();
    held.runAll();
    queue.runPending();
    EXPECT_EQ(order, std::vector<std::string>{"work"});
    EXPECT_EQ(taken, (std::vector<int>{1, 3})) << "a cancelled request is neither made nor taken";
}

TEST_F(LatestReadsFixture, AnOlderAnswerArrivingAfterANewerOneIsDropped)
{
    Gate slow;
    auto threads = std::make_unique<ThreadPerRead>();
    LatestReads reads(*threads, queue);
    reads.read<int>(
        [&] {
            slow.pass();
            return 1;
        },
        [this](int v) { taken.push_back(v); });
    ASSERT_TRUE(slow.waitEntered(1)) << "the first read is under way";
    reads.read<int>([] { return 2; }, [this](int v) { taken.push_back(v); });
    ASSERT_TRUE(settle(queue, [&] { return !taken.empty(); }));
    EXPECT_EQ(taken, std::vector<int>{2});

    slow.open();
    threads.reset(); // every read has ended and posted its answer
    queue.runPending();
    EXPECT_EQ(taken, std::vector<int>{2}) << "the figures never step back";
    EXPECT_FALSE(reads.isReading());
}

TEST_F(LatestReadsFixture, ABlockedReadNeitherHoldsTheMainQueueNorTheQuit)
{
    // The read outlives the case's locals once its worker is left behind: it owns what it touches.
    struct Read {
        Gate gate;
        std::atomic_bool letGo{false};
        std::atomic<std::thread::id> thread;
    };
    const auto read = std::make_shared<Read>();
    auto worker = std::make_unique<ReadWorker>(QStringLiteral("test.reads"));
    auto reads = std::make_unique<LatestReads>(*worker, queue);
    reads->read<int>(
        [read] {
            read->thread = std::this_thread::get_id();
            read->letGo = read->gate.pass();
            read->gate.leave();
            return 1;
        },
        [this](int v) { taken.push_back(v); });
    ASSERT_TRUE(read->gate.waitEntered(1));
    EXPECT_NE(read->thread.load(), std::this_thread::get_id());
    bool ran = false;
    queue.post([&] { ran = true; });
    queue.runPending();
    EXPECT_TRUE(ran) << "the main queue runs while the read is held";

    // The owner and the worker go (as at a quit) while the read is still held.
    const auto before = std::chrono::steady_clock::now();
    reads.reset();
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s) << "the quit waited on the read";
    EXPECT_EQ(read->gate.left(), 0) << "the read was still held when the worker went";

    read->gate.open();
    ASSERT_TRUE(read->gate.waitLeft(1));
    EXPECT_TRUE(read->letGo);
    // The read ended after its owner: nothing reaches the main queue.
    queue.runPending();
    EXPECT_TRUE(taken.empty());
}

} // namespace
