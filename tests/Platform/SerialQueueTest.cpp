/*
 * Checks that a SerialQueue runs its tasks one at a time, in order, on a thread of its own, and
 * that its destructor finishes what is queued. sync doubles as a barrier: it returns only after
 * the tasks queued before it have run, so their results can then be read from the test's thread.
 */
#include "Platform/SerialQueue.h"

#include "Platform/fake/CaptureLogSink.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace ferrick::platform;

namespace {

TEST(SerialQueueTest, RunsTasksOneAtATimeInSubmissionOrderAcrossManyProducers)
{
    constexpr int producers = 8;
    constexpr int perProducer = 1000;
    SerialQueue queue(QStringLiteral("test.fifo"));
    std::vector<std::pair<int, int>> seen; // touched on the queue only
    std::thread::id worker;
    bool oneThread = true;
    // Needs no lock or atomic, as only the tasks touch it; two tasks at once would raise it above
    // 1.
    int running = 0;
    bool overlapped = false;

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.async([&, p, i] {
                    overlapped = overlapped || ++running > 1;
                    if (seen.empty())
                        worker = std::this_thread::get_id();
                    oneThread = oneThread && worker == std::this_thread::get_id();
                    seen.emplace_back(p, i);
                    --running;
                });
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    const auto result = queue.sync([&] { return seen; });

    ASSERT_EQ(result.size(), size_t(producers * perProducer));
    // Only each producer's own order is fixed, so (0,0), (1,0), (0,1) passes while (0,1) before
    // (0,0) fails.
    std::vector<int> next(producers, 0);
    for (const auto &[producer, index] : result)
        ASSERT_EQ(index, next[producer]++) << "producer " << producer;
    EXPECT_TRUE(oneThread);
    EXPECT_FALSE(overlapped);
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(SerialQueueTest, DestructorRunsEverythingQueuedBeforeJoining)
{
    std::atomic<int> ran{0};
    std::promise<void> gate;
    {
        SerialQueue queue(QStringLiteral("test.drain"));
        // Holds the worker until the gate opens, so that the tasks below pile up behind it.
        queue.async([future = gate.get_future().share()] { future.wait(); });
        for (int i = 0; i < 100; ++i)
            queue.async([&] { ++ran; });
        queue.async([&] { queue.async([&] { ++ran; }); }); // queued while draining
        // Must come before the scope ends: the destructor waits for the first task, which waits
        // for this.
        gate.set_value();
    }
    EXPECT_EQ(ran.load(), 101);
}

TEST(SerialQueueTest, SyncReturnsTheResultAndRethrowsWhileAsyncFailuresAreLogged)
{
    CaptureLogSink::Installed capture;
    SerialQueue queue(QStringLiteral("test.sync"));

    EXPECT_EQ(queue.sync([] { return 42; }), 42);
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("sync failure"); }), std::runtime_error);

    queue.async([] { throw std::runtime_error("async failure"); });
    // Runs after the failing task, so it shows that the worker outlived the exception and that the
    // log entry can now be looked for.
    EXPECT_EQ(queue.sync([] { return QStringLiteral("still running"); }), QStringLiteral("still running"));
    EXPECT_TRUE(capture->contains(LogLevel::Error, QStringLiteral("async failure")));
}

} // namespace
