/*
 * Hands draft writes to the database's background queue and runs their callbacks in submission
 * order. submit() numbers a write and queues its callback; when the write ends, the worker stores
 * the outcome under that number in a shared, mutex-guarded record, wakes whoever is blocked and
 * posts a delivery to the main queue. deliverFinished() matches those outcomes against the front
 * of the waiting deque, and settle() does the same while blocking. The deque and the counter have
 * no lock, so submitting, settling and delivering belong on one thread.
 */
#include "FerrickNotes/DatabaseQueueNotesDraftWriting.h"

#include "FerrickNotes/NotesAutosaving.h"
#include "FerrickNotes/NotesDatabase.h"
#include "Platform/MainQueue.h"
#include "Platform/database/DatabaseQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace ferrick::notes {

/// The outcomes the database's worker reports, read on the main thread.
struct DatabaseQueueNotesDraftWriting::Finished {
    // Guards `outcomes` and `running`; `owner` is outside its protection.
    std::mutex mutex;
    std::condition_variable ended;
    // Keyed by submission number. An outcome that arrives early stays here until the older ones
    // are delivered.
    std::map<std::uint64_t, std::exception_ptr> outcomes;
    /// Submitted writes whose block has not ended yet.
    int running = 0;
    /// The writer, while it exists; read and cleared on the main thread only.
    DatabaseQueueNotesDraftWriting *owner = nullptr;
};

DatabaseQueueNotesDraftWriting::DatabaseQueueNotesDraftWriting(NotesAutosaving &storage, platform::DatabaseQueue &queue,
                                                               platform::MainQueue &mainQueue)
    : m_storage(storage)
    , m_queue(queue)
    , m_mainQueue(mainQueue)
    , m_finished(std::make_shared<Finished>())
{
    m_finished->owner = this;
}

DatabaseQueueNotesDraftWriting::~DatabaseQueueNotesDraftWriting()
{
    // Cleared before the wait, so a delivery already posted to the main queue finds no owner and
    // does nothing.
    m_finished->owner = nullptr;
    std::unique_lock lock(m_finished->mutex);
    m_finished->ended.wait(lock, [this] { return m_finished->running == 0; });
}

void DatabaseQueueNotesDraftWriting::submit(std::function<void(NotesAutosaving &)> work,
                                            std::function<void(std::exception_ptr failure)> done)
{
    const std::uint64_t number = m_nextNumber++;
    m_waiting.push_back({number, std::move(done)});
    {
        const std::lock_guard lock(m_finished->mutex);
        // Counted before the write is queued; otherwise the worker could end it first and the
        // destructor's wait would see a wrong count.
        ++m_finished->running;
    }
    m_queue.writeInBackground(
        [&storage = m_storage, work = std::move(work)](platform::DatabaseConnection &) { work(storage); },
        [finished = m_finished, number, &mainQueue = m_mainQueue, &queue = m_queue](std::exception_ptr failure) {
            // A file found read-only or damaged is opened anew for the next try:
            // it may have been made writable or put right meanwhile.
            if (NotesDatabase::isFileProblem(failure))
                queue.requestReopen();
            {
                const std::lock_guard lock(finished->mutex);
                finished->outcomes.emplace(number, failure);
                --finished->running;
            }
            // Both settle() and the destructor wait on this variable, each with its own condition.
            finished->ended.notify_all();
            mainQueue.post([finished] {
                if (finished->owner)
                    finished->owner->deliverFinished();
            });
        });
}

void DatabaseQueueNotesDraftWriting::deliverFinished()
{
    while (!m_waiting.empty()) {
        std::exception_ptr failure;
        {
            const std::lock_guard lock(m_finished->mutex);
            const auto outcome = m_finished->outcomes.find(m_waiting.front().number);
            // Stops at the first gap: with 1, 2 and 3 waiting and only 2 ended, nothing runs; once
            // 1 ends, 1 and 2 are delivered together.
            if (outcome == m_finished->outcomes.end())
                return;
            failure = outcome->second;
            m_finished->outcomes.erase(outcome);
        }
        // Taken off first: `done` may submit the next write.
        std::function<void(std::exception_ptr)> done = std::move(m_waiting.front().done);
        m_waiting.pop_front();
        // The lock is released by now, as `done` may call submit(), which takes the same mutex.
        if (done)
            done(failure);
    }
}

bool DatabaseQueueNotesDraftWriting::settle(double timeoutSeconds)
{
    // One deadline covers the whole loop, however many writes are waiting. A negative timeout is
    // clamped only to compute it and then waits without limit below.
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
    while (!m_waiting.empty()) {
        {
            std::unique_lock lock(m_finished->mutex);
            const auto oldestEnded = [this] { return m_finished->outcomes.contains(m_waiting.front().number); };
            if (timeoutSeconds < 0)
                m_finished->ended.wait(lock, oldestEnded);
            else if (!m_finished->ended.wait_until(lock, deadline, oldestEnded))
                return false;
        }
        deliverFinished();
    }
    return true;
}

} // namespace ferrick::notes
