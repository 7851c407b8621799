#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace ferrick::platform {
class DatabaseQueue;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::notes {

class NotesStore;

/// Carries the Notes tab's reads and changes to the notes store. A call may
/// wait for another program's lock on notes.db, so the live one runs them
/// away from the main thread and hands each outcome back there. Main thread only.
class NotesStoreWork
{
public:
    enum class Access { Read, Write };

    virtual ~NotesStoreWork() = default;
    /// Runs `work` with the store after everything submitted before it (a
    /// write as one transaction); `done` runs afterwards on the main thread
    /// with the failure `work` ended with (null when it succeeded). May run
    /// both before returning.
    virtual void submit(Access access, std::function<void(NotesStore &)> work,
                        std::function<void(std::exception_ptr failure)> done) = 0;

protected:
    NotesStoreWork() = default;
    NotesStoreWork(const NotesStoreWork &) = delete;
    NotesStoreWork &operator=(const NotesStoreWork &) = delete;
};

/// Runs each call at once on the calling thread, then its `done`: for a store
/// that never waits (an in-memory database in tests).
class ImmediateNotesStoreWork final : public NotesStoreWork
{
public:
    explicit ImmediateNotesStoreWork(NotesStore &store)
        : m_store(store)
    {
    }
    void submit(Access access, std::function<void(NotesStore &)> work,
                std::function<void(std::exception_ptr failure)> done) override;

private:
    NotesStore &m_store;
};

/// Runs the calls on notes.db's own queue, in submission order, each `done`
/// through the main queue. A call waits for another program's lock only
/// `busyTimeoutMs` (not the queue's usual wait), then fails with a busy error:
/// the tab says so and asks again later, and the queue is not held meanwhile
/// (the draft's writes wait there too). Calls still queued when this object
/// goes are dropped unrun; the destructor waits only for the one running.
class DatabaseQueueNotesStoreWork final : public NotesStoreWork
{
public:
    static constexpr int defaultBusyTimeoutMs = 250;

    /// `store`'s statements run on `queue`.
    DatabaseQueueNotesStoreWork(NotesStore &store, platform::DatabaseQueue &queue, platform::MainQueue &mainQueue,
                                int busyTimeoutMs = defaultBusyTimeoutMs);
    ~DatabaseQueueNotesStoreWork() override;

    void submit(Access access, std::function<void(NotesStore &)> work,
                std::function<void(std::exception_ptr failure)> done) override;

private:
    /// Shared with the blocks on the queue: whether they may still run, and how many do.
    struct Gate {
        std::mutex mutex;
        std::condition_variable ended;
        bool open = true;
        int running = 0;
    };

    NotesStore &m_store;
    platform::DatabaseQueue &m_queue;
    platform::MainQueue &m_mainQueue;
    int m_busyTimeoutMs;
    std::shared_ptr<Gate> m_gate;
};

} // namespace ferrick::notes
