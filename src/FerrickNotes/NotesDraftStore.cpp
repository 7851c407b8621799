#include "FerrickNotes/NotesDraftStore.h"

#include "FerrickNotes/NotesAutosaving.h"
#include "FerrickNotes/NotesText.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/MainQueue.h"

#include <QJsonDocument>

#include <algorithm>
#include <exception>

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

NotesDraftStore::NotesDraftStore(NotesAutosaving &autosave, std::unique_ptr<NotesDraftScheduling> scheduler,
                                 NotesDraftLegacyMigrating &legacyMigration, double debounceInterval,
                                 std::function<double()> now)
    : m_autosave(autosave)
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
    if (!flushNow(true)) {
        changed();
        return;
    }
    m_state.beginEditing(note);
    rememberStored();
    changed();
}

void NotesDraftStore::finishEditing()
{
    if (!flushNow(true)) {
        changed();
        return;
    }
    m_state.finishCommit();
    changed();
}

void NotesDraftStore::flush()
{
    flushNow(true);
    changed();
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
    if (!flushNow(false)) {
        changed();
        return;
    }
    if (m_state.editingID && *m_state.editingID == noteID)
        m_state.noteWasDeleted(noteID);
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
        store.flushNow(false);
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

void NotesDraftStore::writeFailed(const std::exception &error)
{
    const QString cause = QString::fromUtf8(error.what());
    if (!m_saveProblem)
        draftLog().error(QStringLiteral("the note being edited could not be saved (%1); it is kept unsaved and tried again")
                             .arg(cause));
    m_saveProblem = QStringLiteral("Not saved yet: the notes database is busy or unavailable. Trying again\u2026");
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

bool NotesDraftStore::flushNow(bool endingSession)
{
    if (m_pendingWrite) {
        m_pendingWrite->cancel();
        m_pendingWrite.reset();
    }
    if (!m_state.editingID) {
        if (NotesText::isBlank(m_state.draft) && m_state.draftItems.empty()) {
            writeSucceeded();
            return true;
        }
        Note note;
        note.id = QUuid::createUuid();
        note.text = NotesText::trimmed(m_state.draft);
        note.createdAt = m_now();
        note.items = m_state.draftItems;
        note.folderID = m_activeFolder;
        try {
            m_autosave.insert(note);
        } catch (const std::exception &error) {
            // Kept in the state: the next write inserts it with a new identifier.
            writeFailed(error);
            return false;
        }
        m_state.attachAutosavedID(note.id);
        rememberStored();
        writeSucceeded();
        if (onNoteWritten)
            onNoteWritten();
        if (onNoteInserted)
            onNoteInserted(note);
        return true;
    }
    // A note only looked at, or already written as it stands, is left alone:
    // a rewrite would mark it edited.
    if (!differsFromStored()) {
        writeSucceeded();
        return true;
    }
    const QUuid id = *m_state.editingID;
    // The stored copy is taken as current only once every part of it was
    // written; after a failure the next write sends body and lines again.
    try {
        if (!NotesText::isBlank(m_state.draft) || !m_state.draftItems.empty()) {
            m_autosave.updateBody(id, m_state.draft);
            m_autosave.setItems(id, m_state.draftItems);
            rememberStored();
            writeSucceeded();
            if (onNoteWritten)
                onNoteWritten();
            return true;
        }
        if (!endingSession)
            return true;
        if (m_state.editingNoteCreatedThisSession) {
            m_autosave.deleteForever(id);
        } else {
            m_autosave.updateBody(id, QString());
            m_autosave.setItems(id, {});
        }
    } catch (const std::exception &error) {
        writeFailed(error);
        return false;
    }
    m_state.noteWasDeleted(id);
    rememberStored();
    writeSucceeded();
    if (onNoteWritten)
        onNoteWritten();
    return true;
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
    try {
        m_autosave.insert(note);
    } catch (const std::exception &) {
        return; // tried again at the next launch
    }
    migration.deleteLegacyDraft();
}

} // namespace ferrick::notes
