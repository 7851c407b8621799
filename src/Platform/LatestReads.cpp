/*
 * Runs blocking tasks one at a time on a worker thread and passes their answers to the main queue.
 * The worker and its owner share a mutex-guarded task queue, while each request holds only a weak
 * pointer to the state that decides whether its answer still counts. Closing that state under its
 * lock cuts the path back to the main queue.
 */
#include "Platform/LatestReads.h"

#include "Platform/Logger.h"

#include <exception>

#include <pthread.h>

namespace ferrick::platform {

struct ReadWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks; // under mutex
    bool stopping = false;                   // under mutex
    bool busy = false;                       // under mutex: a task is running
};

ReadWorker::ReadWorker(const QString &name)
    : m_shared(std::make_shared<Shared>())
{
    // The thread owns the shared part too: left behind in a read, it still
    // has its queue when the read ends.
    m_thread = std::thread([shared = m_shared, threadName = name.toUtf8().left(15)] {
        pthread_setname_np(pthread_self(), threadName.constData());
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(shared->mutex);
                // Cleared only after the previous task object is destroyed, so busy also covers
                // the destructors of whatever the task captured.
                shared->busy = false;
                shared->wake.wait(lock, [&] { return shared->stopping || !shared->tasks.empty(); });
                if (shared->stopping)
                    return;
                task = std::move(shared->tasks.front());
                shared->tasks.pop_front();
                shared->busy = true;
            }
            try {
                task();
            } catch (const std::exception &error) {
                Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.reads"))
                    .error(QStringLiteral("A read threw: %1").arg(QString::fromUtf8(error.what())));
            } catch (...) {
                Logger(QStringLiteral("app.ferrick"), QStringLiteral("platform.reads"))
                    .error(QStringLiteral("A read threw a non-standard exception"));
            }
        }
    });
}

ReadWorker::~ReadWorker()
{
    // Declared outside the locked block so the dropped closures are destroyed after the mutex is
    // released; a captured destructor that called run() would otherwise deadlock.
    std::deque<std::function<void()>> dropped;
    bool busy = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        dropped.swap(m_shared->tasks);
        // Read under the same lock that sets stopping: an idle worker can no longer take a task,
        // so joining it is brief.
        busy = m_shared->busy;
    }
    m_shared->wake.notify_one();
    if (busy)
        m_thread.detach(); // ends once its read returns; it starts nothing after
    else
        m_thread.join();
}

void ReadWorker::run(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->stopping)
            return;
        m_shared->tasks.push_back(std::move(task));
    }
    m_shared->wake.notify_one();
}

LatestReads::LatestReads(ReadRunning &runner, MainQueue &mainQueue)
    : m_runner(runner)
    , m_mainQueue(mainQueue)
    , m_state(std::make_shared<State>(mainQueue))
{
}

LatestReads::~LatestReads()
{
    close();
}

void LatestReads::cancel()
{
    close();
    // Releasing the old state expires the requests' weak pointers, and the counters restart: with
    // 3 issued and 1 taken, both become 0 and isReading() turns false.
    m_state = std::make_shared<State>(m_mainQueue);
}

void LatestReads::close()
{
    // A read that ends after this posts nothing: the main queue may be gone by then.
    std::lock_guard lock(m_state->postLock);
    m_state->mainQueue = nullptr;
}

void LatestReads::post(const std::weak_ptr<State> &weak, std::function<void()> task)
{
    const auto state = weak.lock();
    if (!state)
        return;
    // Held across the post itself, so close() waits for a post under way before the queue pointer
    // is cleared.
    std::lock_guard lock(state->postLock);
    if (state->mainQueue)
        state->mainQueue->post(std::move(task));
}

} // namespace ferrick::platform
