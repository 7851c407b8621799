#pragma once

#include "FerrickNotes/NoteChange.h"
#include "FerrickNotes/NoteDraftWrite.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {
class DatabaseQueue;
}

namespace ferrick::notes {

class NotesDraftStore;
class NotesStore;

/// What the person did that notes.db had not taken when Ondrel ended (the
/// file held by another program, read-only or damaged): the typed note's
/// writes and the tab's changes, in the order asked. Kept in a small file
/// beside notes.db, "notes-recovery.json" (0600, replaced whole, never
/// through a symbolic link), and applied at the next start.
struct NotesRecovery {
    static QString fileName() { return QStringLiteral("notes-recovery.json"); }
    /// Writes a file whole (the bytes, 0600, never through a symbolic link) or
    /// says why not. The live one flushes the file to disk and checks it.
    using FileWriter = std::function<bool(const QString &path, const QByteArray &bytes, QString *error)>;
    static FileWriter diskWriter();

    std::vector<NoteDraftWrite> drafts;
    std::vector<NoteChange> changes;

    bool isEmpty() const { return drafts.empty() && changes.empty(); }
    /// The recovery kept in `directory`: empty when there is none; none (with
    /// `error`) when the file cannot be read or is not a recovery.
    static std::optional<NotesRecovery> load(const QString &directory, QString *error = nullptr);
    /// Adds this to what `directory` keeps already, replacing the file whole,
    /// and reads it back: true only once the disk holds it. A kept file that
    /// cannot be read (empty, a link, too large, not a recovery) is moved
    /// aside first, never left to stop this one.
    bool keep(const QString &directory, QString *error = nullptr, const FileWriter &write = diskWriter()) const;
    /// Moves what lies at the recovery's path aside, to
    /// "notes-recovery.json.unreadable-<time>"; answers that name, or empty (with `error`).
    static QString moveAside(const QString &directory, QString *error = nullptr);
    /// Applies the drafts, then the changes, in one transaction. A draft is
    /// applied only over what its note held when it was written: a note
    /// edited since (or removed for good) keeps that edit, and the kept text
    /// becomes a note of its own beside it, made at `now`; a kept removal or
    /// blanking of it is dropped. A new note that is stored already (its
    /// write landed after all) is updated instead. A change to a note, too,
    /// is applied only while the note looks as it did when the change was
    /// asked (or as it did before this recovery): a note restored, edited,
    /// pinned … since keeps what was done to it, and the change is set aside.
    /// Answers the changes set aside. Throws what the store throws; nothing
    /// is applied then.
    std::vector<NoteChange> apply(NotesStore &store, double now) const;
    /// Applies what `directory` keeps, then removes the file; a failure is
    /// logged and the file stays for the next start. A file that cannot be
    /// read is moved aside.
    static void applyKept(const QString &directory, NotesStore &store, double now);

    /// What the end of a run did with what notes.db had not taken.
    struct QuitOutcome;

    /// At the end of a run: writes what is typed and the changes still
    /// waiting, waiting for notes.db at most `timeoutSeconds` in all, and
    /// keeps in `directory` what it did not take by then. Blocks of its own
    /// still queued after the wait do not run.
    static QuitOutcome storeAtQuit(NotesDraftStore &drafts, const std::vector<NoteChange> &changes, NotesStore &store,
                                   platform::DatabaseQueue &queue, const QString &directory, double timeoutSeconds,
                                   const FileWriter &write = diskWriter());
};

struct NotesRecovery::QuitOutcome {
    /// What notes.db did not take (empty when everything is stored).
    NotesRecovery unstored;
    /// Whether `unstored` is kept on disk for the next start.
    bool kept = true;
    /// Why it could not be kept.
    QString problem;
    bool lost() const { return !kept && !unstored.isEmpty(); }
};

} // namespace ferrick::notes
