#include "FerrickNotes/NotesDraftStore.h"

#include "FerrickNotes/NotesAutosaving.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesDraftWriting.h"
#include "FerrickNotes/NotesText.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/database/DatabaseError.h"

#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace ferrick::notes {

// MARK: Live collaborators

namespace {

class MainQueueWork final : public NotesDraftScheduledWork
{
public:
    explicit MainQueueWork(platform::ScheduledTask task)
        : m_task(std::move(task))
    {
    }
    void cancel() override { m_task.reset(); }

private:
    platform::ScheduledTask m_task;
};

} // namespace

MainQueueNotesDraftScheduling::MainQueueNotesDraftScheduling(platform::MainQueue &queue)
    : m_queue(queue)
{
}

std::unique_ptr<NotesDraftScheduledWork> MainQueueNotesDraftScheduling::schedule(double delaySeconds,
                                                                                 std::function<void()> work)
{
    return std::make_unique<MainQueueWork>(platform::schedule(m_queue, delaySeconds, std::move(work)));
}

LiveNotesDraftLegacyMigration::LiveNotesDraftLegacyMigration(platform::DefaultsStore &defaults)
    : m_defaults(defaults)
{
}

std::optional<NotesEditorState> LiveNotesDraftLegacyMigration::readLegacyDraft()
{
    const std::optional<QByteArray> data = m_defaults.dataValue(key);
    if (!data)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isObject())
        return std::nullopt;
    return NotesEditorState::fromJson(document.object());
}

void LiveNotesDraftLegacyMigration::deleteLegacyDraft()
{
    m_defaults.removeValue(key);
}

// MARK: The draft store

namespace {

const platform::Logger &draftLog()
{
    static const platform::Logger log(QStringLiteral("app.ferrick.notes"), QStringLiteral("drafts"));
    return log;
}

} // namespace

NotesDraftStore::NotesDraftStore(std::unique_ptr<NotesDraftWriting> writer, std::unique_ptr<NotesDraftScheduling> scheduler,
                                 NotesDraftLegacyMigrating &legacyMigration, double debounceInterval,
                                 std::function<double()> now)
    : m_writer(std::move(writer))
    , m_scheduler(std::move(scheduler))
    , m_debounceInterval(debounceInterval)
    , m_now(std::move(now))
    , m_alive(std::make_shared<NotesDraftStore *>(this))
{
    migrateLegacyDraftIfNeeded(legacyMigration);
}

NotesDraftStore::~NotesDraftStore()
{
    if (m_pendingWrite)
        m_pendingWrite->cancel();
    // A write still running finds no store when it ends.
    m_alive.reset();
}

void NotesDraftStore::setDraft(const QString &text)
{
    m_state.draft = text;
    changed();
    scheduleWrite();
}

void NotesDraftStore::beginEditing(const Note &note)
{
    // An unsaved note stays in the editor rather than being dropped for another.
    requestWrite(true, SessionEnd{SessionEnd::Kind::Load, note, {}});
    changed();
}

void NotesDraftStore::finishEditing()
{
    requestWrite(true, SessionEnd{SessionEnd::Kind::Finish, {}, {}});
    changed();
}

void NotesDraftStore::flush()
{
    requestWrite(true, std::nullopt);
    changed();
}

bool NotesDraftStore::flushAndWait(double timeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto remaining = [&] {
        if (timeoutSeconds < 0)
            return -1.0;
        return std::max(0.0, timeoutSeconds - std::chrono::duration<double>(Clock::now() - start).count());
    };
    m_beforeLastWrite.emit();
    const int failedBefore = m_failedWrites;
    if (!m_writer->settle(remaining()) || m_failedWrites != failedBefore)
        return false;
    flush();
    m_writer->settle(remaining());
    return !m_writing && !unstoredWrite();
}

std::optional<NoteDraftWrite> NotesDraftStore::unstoredWrite() const
{
    std::optional<NoteDraftWrite> write = planWrite(true);
    // A new note being inserted keeps that identifier: should the insert land
    // after all, the kept write updates it rather than making a second note.
    if (write && write->kind == NoteDraftWrite::Kind::Insert && m_running && m_running->kind == NoteDraftWrite::Kind::Insert) {
        write->noteID = m_running->noteID;
        write->inserted.id = m_running->noteID;
        write->inserted.createdAt = m_running->inserted.createdAt;
        // Found stored at the next start, the note is updated only while it
        // holds what that insert stored.
        write->base = m_running->result();
    }
    return write;
}

void NotesDraftStore::convertToChecklist()
{
    m_state.convertToChecklist();
    changed();
    scheduleWrite();
}

void NotesDraftStore::convertToText()
{
    m_state.convertToText();
    changed();
    scheduleWrite();
}

bool NotesDraftStore::addItem(const QString &text)
{
    const bool added = m_state.addItem(text);
    changed();
    if (added)
        scheduleWrite();
    return added;
}

void NotesDraftStore::removeItem(const QUuid &itemID)
{
    m_state.removeItem(itemID);
    changed();
    scheduleWrite();
}

void NotesDraftStore::toggleItem(const QUuid &itemID)
{
    m_state.toggleItem(itemID);
    changed();
    scheduleWrite();
}

bool NotesDraftStore::updateItem(const QUuid &itemID, const QString &text)
{
    const bool updated = m_state.updateItem(itemID, text);
    changed();
    if (updated)
        scheduleWrite();
    return updated;
}

void NotesDraftStore::noteWasDeleted(const QUuid &noteID)
{
    if (!m_state.editingID || *m_state.editingID != noteID)
        return;
    // Typing of the last moments is written before the note leaves the editor;
    // an emptied note stays as stored, as while typing. Text that could not be
    // written stays in the editor, to be tried again.
    requestWrite(false, SessionEnd{SessionEnd::Kind::LetGo, {}, noteID});
    changed();
}

void NotesDraftStore::setActiveFolder(const std::optional<QUuid> &folder)
{
    if (m_activeFolder == folder)
        return;
    m_activeFolder = folder;
    changed();
}

void NotesDraftStore::scheduleWrite(std::optional<double> delay)
{
    if (m_pendingWrite)
        m_pendingWrite->cancel();
    m_pendingWrite = m_scheduler->schedule(delay.value_or(m_debounceInterval), [alive = std::weak_ptr<NotesDraftStore *>(m_alive)] {
        const auto self = alive.lock();
        if (!self)
            return;
        NotesDraftStore &store = **self;
        store.m_pendingWrite.reset();
        store.requestWrite(false, std::nullopt);
        store.changed();
    });
}

void NotesDraftStore::rememberStored()
{
    m_storedDraft = m_state.draft;
    m_storedItems = m_state.draftItems;
}

bool NotesDraftStore::differsFromStored() const
{
    return m_state.draft != m_storedDraft || m_state.draftItems != m_storedItems;
}

void NotesDraftStore::writeFailed(std::exception_ptr error)
{
    QString cause;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
        cause = QStringLiteral("unknown error");
    }
    ++m_failedWrites;
    if (!m_saveProblem)
        draftLog().error(QStringLiteral("the note being edited could not be saved (%1); it is kept unsaved and tried again")
                             .arg(cause));
    if (platform::DatabaseError::isBusy(error))
        m_saveProblem = QStringLiteral("Not saved yet: another program is using the notes database. Trying again\u2026");
    else
        m_saveProblem = QStringLiteral("Notes cannot be saved: %1. Your text is kept and saved once they can be.")
                            .arg(NotesDatabase::describeFailure(error));
    // Retried after a pause that grows: each attempt may wait for the other program's lock.
    scheduleWrite(m_nextRetrySeconds);
    m_nextRetrySeconds = std::min(m_nextRetrySeconds * 2, maxRetrySeconds);
}

void NotesDraftStore::writeSucceeded()
{
    m_nextRetrySeconds = firstRetrySeconds;
    if (!m_saveProblem)
        return;
    m_saveProblem.reset();
    draftLog().notice(QStringLiteral("the note being edited is saved again"));
}

void NotesDraftStore::requestWrite(bool endingSession, std::optional<SessionEnd> end)
{
    const bool endsSession = end.has_value();
    if (end)
        m_sessionEnd = std::move(end);
    if (m_pendingWrite) {
        m_pendingWrite->cancel();
        m_pendingWrite.reset();
    }
    if (m_writing) {
        // Written by the next write, with the state as it is then.
        m_writeAgain = m_writeAgain.value_or(false) || endingSession;
    } else {
        startWrite(endingSession);
    }
    // What is typed right after Done belongs to the next note: wait a moment
    // for the session's write rather than leave the editor on the old note.
    if (endsSession && m_writing)
        m_writer->settle(sessionEndWaitSeconds);
}

std::optional<NoteDraftWrite> NotesDraftStore::planWrite(bool endingSession) const
{
    if (!m_state.editingID) {
        if (NotesText::isBlank(m_state.draft) && m_state.draftItems.empty())
            return std::nullopt;
        Note note;
        note.id = QUuid::createUuid();
        note.text = NotesText::trimmed(m_state.draft);
        note.createdAt = m_now();
        note.items = m_state.draftItems;
        note.folderID = m_activeFolder;
        NoteDraftWrite insert{NoteDraftWrite::Kind::Insert, note, note.id, m_state.draft, m_state.draftItems};
        insert.base = insert.result();
        return insert;
    }
    // A note only looked at, or already written as it stands, is left alone:
    // a rewrite would mark it edited.
    if (!differsFromStored())
        return std::nullopt;
    const QUuid id = *m_state.editingID;
    // What the note holds as far as this store knows: a write kept for the
    // next start is applied only over that.
    const NoteDraftWrite::Stored base{m_storedDraft, m_storedItems};
    if (!NotesText::isBlank(m_state.draft) || !m_state.draftItems.empty())
        return NoteDraftWrite{NoteDraftWrite::Kind::Update, {}, id, m_state.draft, m_state.draftItems, base};
    // An emptied note is left as stored while the user goes on typing.
    if (!endingSession)
        return std::nullopt;
    return NoteDraftWrite{m_state.editingNoteCreatedThisSession ? NoteDraftWrite::Kind::Remove : NoteDraftWrite::Kind::Blank,
                        {},
                        id,
                        m_state.draft,
                        m_state.draftItems,
                        base};
}

void NotesDraftStore::startWrite(bool endingSession)
{
    // This write takes the state as it is now.
    if (m_pendingWrite) {
        m_pendingWrite->cancel();
        m_pendingWrite.reset();
    }
    std::optional<NoteDraftWrite> write = planWrite(endingSession);
    if (!write) {
        // Nothing to store now (an emptied note is left as stored while the
        // person types on): no retry waits, so no save problem is shown.
        writeSucceeded();
        endSession();
        return;
    }
    m_writing = true;
    // A write stops at its first failure: the stored copy is taken as
    // current only once every part of it was written.
    m_running = write;
    auto work = [write = *write](NotesAutosaving &storage) { write.apply(storage); };
    m_writer->submit(std::move(work), [alive = std::weak_ptr<NotesDraftStore *>(m_alive), write = *write](std::exception_ptr failure) {
        if (const auto self = alive.lock())
            (*self)->writeEnded(write, failure);
    });
}

void NotesDraftStore::writeEnded(const NoteDraftWrite &write, std::exception_ptr failure)
{
    m_writing = false;
    m_running.reset();
    if (failure) {
        // Kept in the state: a failed insert is inserted again under a new
        // identifier, and no session ends on an unsaved note.
        m_writeAgain.reset();
        m_sessionEnd.reset();
        writeFailed(failure);
        changed();
        return;
    }
    // Edits made while the write ran are written by the next one.
    const bool editedSince = m_state.draft != write.draft || m_state.draftItems != write.items;
    switch (write.kind) {
    case NoteDraftWrite::Kind::Insert:
        m_state.attachAutosavedID(write.noteID);
        m_storedDraft = write.draft;
        m_storedItems = write.items;
        break;
    case NoteDraftWrite::Kind::Update:
        m_storedDraft = write.draft;
        m_storedItems = write.items;
        break;
    case NoteDraftWrite::Kind::Remove:
    case NoteDraftWrite::Kind::Blank:
        if (!editedSince) {
            m_state.noteWasDeleted(write.noteID);
            rememberStored();
        } else if (write.kind == NoteDraftWrite::Kind::Remove) {
            // Typed into again after it was removed: what is there now is a new note.
            m_state.editingID.reset();
            m_state.editingNoteCreatedThisSession = false;
        } else {
            m_storedDraft = write.draft;
            m_storedItems = write.items;
        }
        break;
    }
    writeSucceeded();
    if (onNoteWritten)
        onNoteWritten();
    if (write.kind == NoteDraftWrite::Kind::Insert && onNoteInserted)
        onNoteInserted(write.inserted);
    if (m_writeAgain) {
        const bool endingSession = *std::exchange(m_writeAgain, std::nullopt);
        startWrite(endingSession);
    } else if (m_sessionEnd) {
        // Typed since the session's write: that is stored first.
        if (editedSince)
            startWrite(true);
        else
            endSession();
    }
    changed();
}

void NotesDraftStore::endSession()
{
    const std::optional<SessionEnd> end = std::exchange(m_sessionEnd, std::nullopt);
    if (!end)
        return;
    switch (end->kind) {
    case SessionEnd::Kind::Load:
        m_state.beginEditing(end->note);
        rememberStored();
        break;
    case SessionEnd::Kind::Finish:
        m_state.finishCommit();
        break;
    case SessionEnd::Kind::LetGo:
        m_state.noteWasDeleted(end->noteID);
        break;
    }
}

void NotesDraftStore::migrateLegacyDraftIfNeeded(NotesDraftLegacyMigrating &migration)
{
    const std::optional<NotesEditorState> legacy = migration.readLegacyDraft();
    if (!legacy)
        return;
    if (NotesText::isBlank(legacy->draft) && legacy->draftItems.empty()) {
        migration.deleteLegacyDraft();
        return;
    }
    Note note;
    note.id = QUuid::createUuid();
    note.text = NotesText::trimmed(legacy->draft);
    note.createdAt = m_now();
    note.items = legacy->draftItems;
    // Waited for: the migration object is the caller's. A failure leaves the
    // legacy draft to be tried again at the next launch.
    bool stored = false;
    m_writer->submit([note](NotesAutosaving &storage) { storage.insert(note); },
                     [&stored](std::exception_ptr failure) { stored = !failure; });
    m_writer->settle();
    if (stored)
        migration.deleteLegacyDraft();
}

} // namespace ferrick::notes
