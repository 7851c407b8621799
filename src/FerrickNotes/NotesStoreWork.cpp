/*
 * Runs pieces of work against a NotesStore, either at once on the caller's thread or on the
 * database queue with the outcome posted to the main queue. In the queued form, submit() makes one
 * callback for the work and one for the outcome; both hold the Gate by shared_ptr, so they can
 * still consult it after their owner is gone. Closing the gate turns waiting work into no-ops and
 * drops outcomes not yet posted.
 */
#include "FerrickNotes/NotesStoreWork.h"

#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesStore.h"
#include "Platform/MainQueue.h"
#include "Platform/database/DatabaseQueue.h"

namespace ferrick::notes {

void ImmediateNotesStoreWork::submit(Access, std::function<void(NotesStore &)> work,
                                     std::function<void(std::exception_ptr failure)> done)
{
    std::exception_ptr failure;
    try {
        work(m_store);
    } catch (...) {
        failure = std::current_exception();
    }
    if (done)
        done(failure);
}

DatabaseQueueNotesStoreWork::DatabaseQueueNotesStoreWork(NotesStore &store, platform::DatabaseQueue &queue,
                                                         platform::MainQueue &mainQueue, int busyTimeoutMs)
    : m_store(store)
    , m_queue(queue)
    , m_mainQueue(mainQueue)
    , m_busyTimeoutMs(busyTimeoutMs)
    , m_gate(std::make_shared<Gate>())
{
}

DatabaseQueueNotesStoreWork::~DatabaseQueueNotesStoreWork()
{
    // wait() gives up the mutex while it sleeps, so the running block can take it to count itself
    // out.
    std::unique_lock lock(m_gate->mutex);
    m_gate->open = false;
    m_gate->ended.wait(lock, [this] { return m_gate->running == 0; });
}

void DatabaseQueueNotesStoreWork::submit(Access access, std::function<void(NotesStore &)> work,
                                         std::function<void(std::exception_ptr failure)> done)
{
    auto block = [gate = m_gate, &store = m_store, work = std::move(work)](platform::DatabaseConnection &) {
        {
            const std::lock_guard lock(gate->mutex);
            // Test and count share one lock: otherwise the destructor could see running at 0
            // between them and return just before work() uses the store.
            if (!gate->open)
                return;
            ++gate->running;
        }
        // Counting down in a destructor also covers a throwing work(), which would otherwise leave
        // the owner's destructor waiting forever.
        struct Leave {
            Gate &gate;
            ~Leave()
            {
                {
                    const std::lock_guard lock(gate.mutex);
                    --gate.running;
                }
                gate.ended.notify_all();
            }
        } leave{*gate};
        work(store);
    };
    auto ended = [&mainQueue = m_mainQueue, &queue = m_queue, gate = m_gate, done = std::move(done)](std::exception_ptr failure) {
        // A file found read-only or damaged is opened anew for the next call.
        if (NotesDatabase::isFileProblem(failure))
            queue.requestReopen();
        // Gone with its owner: nothing is posted to a main queue that may be gone too.
        const std::lock_guard lock(gate->mutex);
        if (gate->open && done)
            mainQueue.post([done, failure] { done(failure); });
    };
    if (access == Access::Read)
        m_queue.readInBackground(std::move(block), std::move(ended), m_busyTimeoutMs);
    else
        m_queue.writeInBackground(std::move(block), std::move(ended), m_busyTimeoutMs);
}

} // namespace ferrick::notes
