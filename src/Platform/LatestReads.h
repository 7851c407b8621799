#pragma once

#include "Platform/MainQueue.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace ferrick::platform {

/// Where reads that may block (files, folder listings) are made.
class ReadRunning
{
public:
    virtual ~ReadRunning() = default;
    /// Runs `task` later, off the asking thread, after every task given before.
    virtual void run(std::function<void()> task) = 0;
};

/// A worker thread of its own for reads that may block: one task at a time,
/// in the order given. Its destructor drops the tasks not started and never
/// waits for one under way: an idle worker is joined, one held in a read (a
/// hung disk, a stale network folder) is left behind to end by itself, so a
/// quit never waits on it. A task must therefore own what it reads with.
class ReadWorker final : public ReadRunning
{
public:
    /// `name` names the thread (its first 15 bytes).
    explicit ReadWorker(const QString &name);
    ~ReadWorker() override;
    ReadWorker(const ReadWorker &) = delete;
    ReadWorker &operator=(const ReadWorker &) = delete;

    void run(std::function<void()> task) override;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

/// Reads made through a ReadRunning, their answers taken on the main thread.
/// Each read is one request; a request asked while an earlier one has not
/// started yet supersedes it (the earlier read is not made), and an answer
/// that arrives after the answer of a later request was taken is dropped, so
/// what is shown never steps back. An answer is taken only while this object
/// exists and only until `cancel()`; after the destructor nothing more is
/// posted to the main queue. Main thread (the reads run on the runner and
/// must touch nothing the main thread changes).
class LatestReads final
{
public:
    /// `runner` and `mainQueue` must outlive this object.
    LatestReads(ReadRunning &runner, MainQueue &mainQueue);
    ~LatestReads();
    LatestReads(const LatestReads &) = delete;
    LatestReads &operator=(const LatestReads &) = delete;

    /// Makes `read` on the runner (unless a later request comes first) and
    /// hands its answer to `take` on the main thread.
    template<typename T>
    void read(std::function<T()> read, std::function<void(T)> take)
    {
        const std::shared_ptr<State> state = m_state;
        const quint64 ticket = ++state->issued;
        m_runner.run([weak = std::weak_ptr<State>(state), ticket, read = std::move(read), take = std::move(take)] {
            if (const auto s = weak.lock(); !s || s->issued.load() != ticket)
                return; // cancelled, gone, or a later request was asked meanwhile
            auto answer = std::make_shared<T>(read());
            post(weak, [weak, ticket, answer, take] {
                const auto s = weak.lock();
                if (!s || ticket <= s->taken)
                    return;
                s->taken = ticket;
                take(std::move(*answer));
            });
        });
    }

    /// Work that is never superseded (it still runs after `cancel()`), in
    /// order with the reads.
    void run(std::function<void()> work) { m_runner.run(std::move(work)); }

    /// Drops every request so far: reads not started are not made and no
    /// answer of theirs is taken.
    void cancel();

    /// Whether a request is still unanswered.
    bool isReading() const { return m_state->issued.load() != m_state->taken; }

private:
    struct State {
        explicit State(MainQueue &queue)
            : mainQueue(&queue)
        {
        }
        std::atomic<quint64> issued{0};
        quint64 taken = 0; // main thread
        std::mutex postLock;
        MainQueue *mainQueue; // under postLock; null once the owner is gone
    };
    static void post(const std::weak_ptr<State> &weak, std::function<void()> task);
    void close();

    ReadRunning &m_runner;
    MainQueue &m_mainQueue;
    std::shared_ptr<State> m_state;
};

} // namespace ferrick::platform
