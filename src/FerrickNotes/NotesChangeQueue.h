#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickNotes/NoteChange.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::notes {

class NotesStore;
class NotesStoreWork;

/// The Notes tab's changes to notes and folders (pin, colour, folder,
/// archive, trash, restore, delete, new and deleted folders), each kept until
/// notes.db has taken it. They run one at a time, in the order asked. One that
/// finds notes.db held by another program is tried again after a pause and
/// those behind it wait, so none is lost and none overtakes another. One that
/// fails otherwise (a folder gone meanwhile, notes.db read-only) is dropped,
/// logged and reported through refusal(). Lives as long as the notes
/// feature, not the tab that asked. Main thread only.
class NotesChangeQueue
{
public:
    /// Seconds between tries while notes.db is busy.
    static constexpr double retrySeconds = 1.0;

    NotesChangeQueue(NotesStoreWork &work, platform::MainQueue &mainQueue);
    ~NotesChangeQueue();
    NotesChangeQueue(const NotesChangeQueue &) = delete;
    NotesChangeQueue &operator=(const NotesChangeQueue &) = delete;

    /// Called once the change ended: stored (with the folder a folder
    /// creation made or found), or refused for another reason than a busy
    /// notes.db (then `stored` is false).
    using Ended = std::function<void(bool stored, const std::optional<QUuid> &created)>;
    /// Asks for `change`; `ended` runs on the main thread once notes.db took or refused it.
    void add(NoteChange change, Ended ended = {});
    /// Changes asked for and not stored yet, the running one included.
    std::size_t waitingCount() const { return m_changes.size(); }
    /// Those changes, oldest first (for the recovery kept at quit).
    std::vector<NoteChange> unstored() const;
    /// Whether the oldest waiting change found notes.db busy (and is tried again).
    bool isBusy() const { return m_busy; }
    /// Why the last change was refused ("Could not pin a note: the notes
    /// database is read-only."); none once a later change is stored.
    const std::optional<QString> &refusal() const { return m_refusal; }

    /// Every change stored or dropped, and every change of `isBusy()`.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    struct Change {
        NoteChange change;
        Ended ended;
    };
    void runOldest();
    void oldestEnded(std::exception_ptr failure, const std::optional<QUuid> &created);

    NotesStoreWork &m_work;
    platform::MainQueue &m_mainQueue;
    std::deque<Change> m_changes;
    bool m_running = false;
    bool m_busy = false;
    platform::ScheduledTask m_retry;
    std::optional<QString> m_refusal;
    core::Signal<> m_changed;
    std::shared_ptr<NotesChangeQueue *> m_alive;
};

} // namespace ferrick::notes
