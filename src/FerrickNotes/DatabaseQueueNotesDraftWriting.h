#pragma once

#include "FerrickNotes/NotesDraftWriting.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace ferrick::platform {
class DatabaseQueue;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::notes {

/// Runs the draft store's writes on the database's own queue, each in one
/// transaction (the storage's own writes nest inside it), so the main thread
/// never waits for another program's lock on notes.db; each outcome is handed
/// back through the main queue, in submission order. The destructor waits
/// for the writes still running or queued (they use the storage), without
/// running their `done`s.
class DatabaseQueueNotesDraftWriting final : public NotesDraftWriting
{
public:
    /// `storage` is what the writes are given; its statements run on `queue`.
    DatabaseQueueNotesDraftWriting(NotesAutosaving &storage, platform::DatabaseQueue &queue, platform::MainQueue &mainQueue);
    ~DatabaseQueueNotesDraftWriting() override;

    void submit(std::function<void(NotesAutosaving &)> work, std::function<void(std::exception_ptr failure)> done) override;
    bool settle(double timeoutSeconds = -1) override;

private:
    struct Finished;
    struct Waiting {
        std::uint64_t number;
        std::function<void(std::exception_ptr)> done;
    };
    /// Runs the `done`s of the writes that ended, oldest first, up to the first still running.
    void deliverFinished();

    NotesAutosaving &m_storage;
    platform::DatabaseQueue &m_queue;
    platform::MainQueue &m_mainQueue;
    std::shared_ptr<Finished> m_finished;
    std::deque<Waiting> m_waiting;
    std::uint64_t m_nextNumber = 1;
};

} // namespace ferrick::notes
