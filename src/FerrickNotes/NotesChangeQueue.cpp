#include "FerrickNotes/NotesChangeQueue.h"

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

void NotesChangeQueue::add(QString what, std::function<void(NotesStore &)> change, std::function<void()> stored)
{
    m_changes.push_back({std::move(what), std::move(change), std::move(stored)});
    if (!m_running && !m_retry.isScheduled())
        runOldest();
    m_changed.emit();
}

void NotesChangeQueue::runOldest()
{
    if (m_changes.empty() || m_running)
        return;
    m_running = true;
    m_work.submit(NotesStoreWork::Access::Write, m_changes.front().change,
                  [alive = std::weak_ptr<NotesChangeQueue *>(m_alive)](std::exception_ptr failure) {
                      if (const auto self = alive.lock())
                          (*self)->oldestEnded(failure);
                  });
}

void NotesChangeQueue::oldestEnded(std::exception_ptr failure)
{
    m_running = false;
    if (platform::DatabaseError::isBusy(failure)) {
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
    Change ended = std::move(m_changes.front());
    m_changes.pop_front();
    if (m_busy)
        changeLog().notice(QStringLiteral("notes.db is free again"));
    m_busy = false;
    if (failure)
        changeLog().error(QStringLiteral("could not %1: %2").arg(ended.what, describe(failure)));
    else if (ended.stored)
        ended.stored();
    runOldest();
    m_changed.emit();
}

void NotesChangeQueue::reportUnstored() const
{
    if (m_changes.empty())
        return;
    QStringList what;
    for (const Change &change : m_changes)
        what.append(change.what);
    changeLog().error(QStringLiteral("%1 note change(s) were not saved, notes.db stayed busy: %2")
                          .arg(m_changes.size())
                          .arg(what.join(QStringLiteral(", "))));
}

} // namespace ferrick::notes
