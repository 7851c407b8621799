#pragma once

#include <exception>
#include <functional>

namespace ferrick::notes {

class NotesAutosaving;

/// Carries the draft store's writes to the storage. A write may wait a long
/// time (notes.db held by another program waits out the busy time-out), so
/// the live writer runs it away from the main thread and hands the outcome
/// back there. Main thread only.
class NotesDraftWriting
{
public:
    virtual ~NotesDraftWriting() = default;
    /// Runs `work` against the storage after every write submitted before it,
    /// as one transaction where the storage has them; `done` runs afterwards
    /// on the main thread with the failure `work` ended with (null when it
    /// succeeded). May run both before returning.
    virtual void submit(std::function<void(NotesAutosaving &)> work, std::function<void(std::exception_ptr failure)> done) = 0;
    /// Waits up to `timeoutSeconds` (negative: without limit) for the writes
    /// submitted so far, and for those their `done`s submit, running each
    /// `done` on the calling thread as its write ends. True when none is left.
    virtual bool settle(double timeoutSeconds = -1) = 0;

protected:
    NotesDraftWriting() = default;
    NotesDraftWriting(const NotesDraftWriting &) = delete;
    NotesDraftWriting &operator=(const NotesDraftWriting &) = delete;
};

/// Runs each write at once on the calling thread, then its `done`: for
/// storage that never waits (an in-memory database, a test's recorder).
class ImmediateNotesDraftWriting final : public NotesDraftWriting
{
public:
    explicit ImmediateNotesDraftWriting(NotesAutosaving &storage)
        : m_storage(storage)
    {
    }
    void submit(std::function<void(NotesAutosaving &)> work, std::function<void(std::exception_ptr failure)> done) override
    {
        std::exception_ptr failure;
        try {
            work(m_storage);
        } catch (...) {
            failure = std::current_exception();
        }
        if (done)
            done(failure);
    }
    bool settle(double) override { return true; }

private:
    NotesAutosaving &m_storage;
};

} // namespace ferrick::notes
