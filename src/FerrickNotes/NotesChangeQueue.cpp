/*
 * Runs the queued changes one by one: add() appends, runOldest() submits the front one to the
 * store work, and oldestEnded() either schedules another try or takes it off and starts the next.
 * A change stays at the front of `m_changes` while it runs, so waitingCount() and unstored() still
 * include it. Callbacks hold only a weak reference to `m_alive`, which the destructor drops.
 */
#include "FerrickNotes/NotesChangeQueue.h"

#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/Logger.h"
#include "Platform/database/DatabaseError.h"

#include <QStringList>

namespace ferrick::notes {

namespace {

const platform::Logger &changeLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.notes"), QStringLiteral("changes"));
    return log;
}

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

NotesChangeQueue::NotesChangeQueue(NotesStoreWork &work, platform::MainQueue &mainQueue)
    : m_work(work)
    , m_mainQueue(mainQueue)
    , m_alive(std::make_shared<NotesChangeQueue *>(this))
{
}

NotesChangeQueue::~NotesChangeQueue()
{
    // A change still running finds no queue when it ends.
    m_alive.reset();
}

void NotesChangeQueue::add(NoteChange change, Ended ended)
{
    m_changes.push_back({std::move(change), std::move(ended)});
    // While a retry is scheduled a new change only joins the end; starting here would cut the
    // pause short.
    if (!m_running && !m_retry.isScheduled())
        runOldest();
    m_changed.emit();
}

std::vector<NoteChange> NotesChangeQueue::unstored() const
{
    std::vector<NoteChange> changes;
    for (const Change &waiting : m_changes)
        changes.push_back(waiting.change);
    return changes;
}

void NotesChangeQueue::runOldest()
{
    // `m_running` can already be true when oldestEnded() calls this, if an `ended` callback added
    // a change and so started the next one.
    if (m_changes.empty() || m_running)
        return;
    m_running = true;
    // Filled by the job and read by the end callback; stays empty when apply() throws or yields no
    // folder.
    auto created = std::make_shared<std::optional<QUuid>>();
    m_work.submit(
        NotesStoreWork::Access::Write,
        [change = m_changes.front().change, created](NotesStore &store) { *created = change.apply(store); },
        [alive = std::weak_ptr<NotesChangeQueue *>(m_alive), created](std::exception_ptr failure) {
            if (const auto self = alive.lock())
                (*self)->oldestEnded(failure, *created);
        });
}

void NotesChangeQueue::oldestEnded(std::exception_ptr failure, const std::optional<QUuid> &created)
{
    m_running = false;
    if (platform::DatabaseError::isBusy(failure)) {
        // Logged on the first busy try only: five busy tries in a row give one notice.
        if (!m_busy)
            changeLog().notice(QStringLiteral("notes.db is busy: %1 change(s) wait and are tried again").arg(m_changes.size()));
        m_busy = true;
        m_retry = platform::schedule(m_mainQueue, retrySeconds, [alive = std::weak_ptr<NotesChangeQueue *>(m_alive)] {
            if (const auto self = alive.lock()) {
                (*self)->m_retry = {};
                (*self)->runOldest();
            }
        });
        m_changed.emit();
        return;
    }
    // The change leaves the queue, and `m_busy` and `m_refusal` are set, before its callback runs,
    // so the callback sees the new state and may add() another.
    Change ended = std::move(m_changes.front());
    m_changes.pop_front();
    if (m_busy)
        changeLog().notice(QStringLiteral("notes.db is free again"));
    m_busy = false;
    if (failure) {
        changeLog().error(QStringLiteral("could not %1: %2").arg(ended.change.what(), describe(failure)));
        m_refusal = QStringLiteral("Could not %1: %2.").arg(ended.change.what(), NotesDatabase::describeFailure(failure));
    } else {
        m_refusal.reset();
    }
    if (ended.ended)
        ended.ended(!failure, created);
    runOldest();
    m_changed.emit();
}

} // namespace ferrick::notes
