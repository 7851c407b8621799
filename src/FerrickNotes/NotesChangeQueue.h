#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/MainQueue.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace ferrick::notes {

class NotesStore;
class NotesStoreWork;

/// The Notes tab's changes to notes and folders (pin, colour, folder,
/// archive, trash, restore, delete, new and deleted folders), each kept until
/// notes.db has taken it. They run one at a time, in the order asked. One that
/// finds notes.db held by another program is tried again after a pause and
/// those behind it wait, so none is lost and none overtakes another. One that
/// fails otherwise (a folder gone meanwhile) is dropped and logged. Lives as
/// long as the notes feature, not the tab that asked. Main thread only.
class NotesChangeQueue
{
public:
    /// Seconds between tries while notes.db is busy.
    static constexpr double retrySeconds = 1.0;

    NotesChangeQueue(NotesStoreWork &work, platform::MainQueue &mainQueue);
    ~NotesChangeQueue();
    NotesChangeQueue(const NotesChangeQueue &) = delete;
    NotesChangeQueue &operator=(const NotesChangeQueue &) = delete;

    /// Asks for `change`, described for the log by `what` ("pin a note");
    /// `stored` runs on the main thread once notes.db has it.
    void add(QString what, std::function<void(NotesStore &)> change, std::function<void()> stored = {});
    /// Changes asked for and not stored yet, the running one included.
    std::size_t waitingCount() const { return m_changes.size(); }
    /// Whether the oldest waiting change found notes.db busy (and is tried again).
    bool isBusy() const { return m_busy; }
    /// Logs the changes still waiting, which the program ends without (at teardown).
    void reportUnstored() const;

    /// Every change stored or dropped, and every change of `isBusy()`.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }

private:
    struct Change {
        QString what;
        std::function<void(NotesStore &)> change;
        std::function<void()> stored;
    };
    void runOldest();
    void oldestEnded(std::exception_ptr failure);

    NotesStoreWork &m_work;
    platform::MainQueue &m_mainQueue;
    std::deque<Change> m_changes;
    bool m_running = false;
    bool m_busy = false;
    platform::ScheduledTask m_retry;
    core::Signal<> m_changed;
    std::shared_ptr<NotesChangeQueue *> m_alive;
};

} // namespace ferrick::notes
