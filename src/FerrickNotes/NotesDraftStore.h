#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickNotes/NoteDraftWrite.h"
#include "FerrickNotes/NotesEditorState.h"

#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ferrick::platform {
class DefaultsStore;
class MainQueue;
} // namespace ferrick::platform

namespace ferrick::notes {

class NotesDraftWriting;

/// A scheduled write that has not run yet.
class NotesDraftScheduledWork
{
public:
    virtual ~NotesDraftScheduledWork() = default;
    /// After this the work does not run (one already running is not affected).
    virtual void cancel() = 0;
};

/// Runs a work once, on the main thread, a delay after the call.
class NotesDraftScheduling
{
public:
    virtual ~NotesDraftScheduling() = default;
    virtual std::unique_ptr<NotesDraftScheduledWork> schedule(double delaySeconds, std::function<void()> work) = 0;
};

/// The draft an earlier version kept in the user defaults.
class NotesDraftLegacyMigrating
{
public:
    virtual ~NotesDraftLegacyMigrating() = default;
    virtual std::optional<NotesEditorState> readLegacyDraft() = 0;
    virtual void deleteLegacyDraft() = 0;
};

/// Schedules on the application's main queue.
class MainQueueNotesDraftScheduling final : public NotesDraftScheduling
{
public:
    explicit MainQueueNotesDraftScheduling(platform::MainQueue &queue);
    std::unique_ptr<NotesDraftScheduledWork> schedule(double delaySeconds, std::function<void()> work) override;

private:
    platform::MainQueue &m_queue;
};

/// The legacy draft under "ferrick.notes.draft": the editor state's JSON as data.
class LiveNotesDraftLegacyMigration final : public NotesDraftLegacyMigrating
{
public:
    static inline const QString key = QStringLiteral("ferrick.notes.draft");
    explicit LiveNotesDraftLegacyMigration(platform::DefaultsStore &defaults);
    /// None when the key holds no data or data that does not decode (it then stays).
    std::optional<NotesEditorState> readLegacyDraft() override;
    void deleteLegacyDraft() override;

private:
    platform::DefaultsStore &m_defaults;
};

/// The one object through which the Notes tab writes notes. Holds the note
/// being written and saves it by itself: one write `debounceInterval` after
/// the last edit, and at once whenever an editing session ends (Done, opening
/// another note, the tab going away, quitting). A write inserts a new note,
/// updates the body and lines of the note being edited, or removes (created
/// in this session) or blanks an emptied one. A note is rewritten only when
/// its text or lines differ from what was loaded or last written, so a note
/// only looked at keeps its update time.
///
/// Writes go through a NotesDraftWriting, one at a time: the live one runs
/// them off the main thread, so typing and clicks go on while notes.db is
/// held by another program. Edits made while a write runs are written by the
/// next one. A session ends once its write is stored: the store waits briefly
/// (`sessionEndWaitSeconds`) for it, so what is typed right after Done lands
/// in the next note, and otherwise ends the session when the write lands.
/// A write the storage refuses (notes.db locked by another program, a full
/// disk) leaves the text unsaved: it is logged, `saveProblem()` says so, the
/// write is tried again after a pause that grows, and a session does not end
/// on an unsaved note (the editor keeps it). Main thread only.
class NotesDraftStore
{
public:
    /// Runs the legacy migration once: a non-blank legacy draft becomes a new
    /// note (the key goes once it is stored), a blank one is removed.
    /// The legacy draft's write is waited for.
    NotesDraftStore(std::unique_ptr<NotesDraftWriting> writer, std::unique_ptr<NotesDraftScheduling> scheduler,
                    NotesDraftLegacyMigrating &legacyMigration, double debounceInterval, std::function<double()> now);
    ~NotesDraftStore();
    NotesDraftStore(const NotesDraftStore &) = delete;
    NotesDraftStore &operator=(const NotesDraftStore &) = delete;

    const NotesEditorState &state() const { return m_state; }
    const std::optional<QUuid> &editingID() const { return m_state.editingID; }
    bool isChecklist() const { return m_state.isChecklist(); }
    bool canCommit() const { return m_state.canCommit(); }
    QString commitTitle() const { return m_state.commitTitle(); }
    bool showsCancel() const { return m_state.showsCancel(); }
    const std::vector<NoteItem> &draftItems() const { return m_state.draftItems; }
    const QString &draft() const { return m_state.draft; }
    /// Stores the text (even when unchanged) and schedules a write.
    void setDraft(const QString &text);

    /// Ends the current session with a write, then loads `note`.
    void beginEditing(const Note &note);
    /// Ends the session with a write; the editor starts a new note.
    void finishEditing();
    /// Writes now; the session goes on.
    void flush();
    /// Writes now and waits until every write has ended, at most
    /// `timeoutSeconds` (negative: without limit), before the program ends
    /// (what editors give through beforeLastWrite() included).
    /// When a write that was running fails, no further one is tried, so
    /// notes.db held by another program costs one busy wait. True when
    /// everything typed is stored; otherwise unstoredWrite() has the rest.
    bool flushAndWait(double timeoutSeconds = -1);
    /// The write that would store what is typed and not stored yet (the
    /// write running included: a new note keeps the identifier it is being
    /// inserted under); none when everything is stored.
    std::optional<NoteDraftWrite> unstoredWrite() const;
    void convertToChecklist();
    void convertToText();
    bool addItem(const QString &text);
    void removeItem(const QUuid &itemID);
    void toggleItem(const QUuid &itemID);
    bool updateItem(const QUuid &itemID, const QString &text);
    /// The note left the notes view (archived, restored or deleted). When it
    /// is the note being edited, an edit not yet written is written first,
    /// then the editor lets the note go; any other note changes nothing.
    void noteWasDeleted(const QUuid &noteID);

    const std::optional<QUuid> &activeFolder() const { return m_activeFolder; }
    /// The folder a newly inserted note is filed into.
    void setActiveFolder(const std::optional<QUuid> &folder);
    /// Called at the end of every write that reached the storage (also after
    /// a storage error), except a failed insert.
    std::function<void()> onNoteWritten;
    /// Called with each note the store inserted.
    std::function<void(const Note &)> onNoteInserted;

    /// Every change of the state or the active folder.
    [[nodiscard]] core::Subscription observe(std::function<void()> handler) { return m_changed.connect(std::move(handler)); }
    /// Called first by flushAndWait(), before the program ends: an editor
    /// that holds typing not yet given to the store (a half-typed checklist
    /// line) gives it now, so it is written (or kept) with the rest.
    [[nodiscard]] core::Subscription beforeLastWrite(std::function<void()> handler)
    {
        return m_beforeLastWrite.connect(std::move(handler));
    }

    /// Whether a debounced write (or a retry) is waiting.
    bool hasPendingWrite() const { return m_pendingWrite != nullptr; }
    /// Whether a write is with the writer and has not ended.
    bool isWriting() const { return m_writing; }

    /// Why the text in the editor is not stored yet (the last write failed and
    /// is tried again): another program holding notes.db, or notes that
    /// cannot be saved at all for now (read-only, damaged, a full disk; the
    /// file is opened anew for each retry); none while everything written is stored.
    const std::optional<QString> &saveProblem() const { return m_saveProblem; }
    /// Seconds before the first retry of a failed write; each further failure
    /// doubles the pause, up to `maxRetrySeconds`.
    static constexpr double firstRetrySeconds = 2.0;
    static constexpr double maxRetrySeconds = 30.0;
    /// How long ending a session waits for its write before letting the
    /// main thread go on; the session then ends when the write is stored.
    static constexpr double sessionEndWaitSeconds = 0.25;

private:
    /// What follows once the write of the note being edited is stored.
    struct SessionEnd {
        enum class Kind { Load, Finish, LetGo } kind;
        /// Load: the note to edit next.
        Note note;
        /// LetGo: the note that left the notes view.
        QUuid noteID;
    };
    void scheduleWrite(std::optional<double> delay = std::nullopt);
    /// Writes the state now (after the write running, if any); `end`, when
    /// given, replaces what follows the write. A session end waits briefly.
    void requestWrite(bool endingSession, std::optional<SessionEnd> end);
    void startWrite(bool endingSession);
    /// The write the state needs; none when there is nothing to store.
    std::optional<NoteDraftWrite> planWrite(bool endingSession) const;
    void writeEnded(const NoteDraftWrite &write, std::exception_ptr failure);
    void endSession();
    /// A write failed: logged, shown through saveProblem(), tried again later.
    void writeFailed(std::exception_ptr error);
    void writeSucceeded();
    void migrateLegacyDraftIfNeeded(NotesDraftLegacyMigrating &migration);
    void changed() { m_changed.emit(); }
    /// What the stored note holds, as far as this store knows.
    void rememberStored();
    bool differsFromStored() const;

    std::unique_ptr<NotesDraftWriting> m_writer;
    std::unique_ptr<NotesDraftScheduling> m_scheduler;
    double m_debounceInterval;
    std::function<double()> m_now;
    NotesEditorState m_state;
    std::unique_ptr<NotesDraftScheduledWork> m_pendingWrite;
    std::optional<QUuid> m_activeFolder;
    /// The text and lines of the edited note when loaded or last written.
    QString m_storedDraft;
    std::vector<NoteItem> m_storedItems;
    core::Signal<> m_changed;
    core::Signal<> m_beforeLastWrite;
    std::optional<QString> m_saveProblem;
    double m_nextRetrySeconds = firstRetrySeconds;
    bool m_writing = false;
    /// A write asked for while one was running (whether it ends the session).
    std::optional<bool> m_writeAgain;
    std::optional<SessionEnd> m_sessionEnd;
    /// The write with the writer, while it runs.
    std::optional<NoteDraftWrite> m_running;
    int m_failedWrites = 0;
    std::shared_ptr<NotesDraftStore *> m_alive;
};

} // namespace ferrick::notes
