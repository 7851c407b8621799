#pragma once

#include "FerrickNotes/NoteChange.h"
#include "FerrickNotes/NoteDraftWrite.h"

#include <QString>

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

    std::vector<NoteDraftWrite> drafts;
    std::vector<NoteChange> changes;

    bool isEmpty() const { return drafts.empty() && changes.empty(); }
    /// The recovery kept in `directory`: empty when there is none; none (with
    /// `error`) when the file cannot be read or is not a recovery.
    static std::optional<NotesRecovery> load(const QString &directory, QString *error = nullptr);
    /// Adds this to what `directory` keeps already, replacing the file whole.
    bool keep(const QString &directory, QString *error = nullptr) const;
    /// Applies the drafts, then the changes, in one transaction. A new note
    /// that is stored already (its write landed after all) is updated
    /// instead. Throws what the store throws; nothing is applied then.
    void apply(NotesStore &store) const;
    /// Applies what `directory` keeps, then removes the file; a failure is
    /// logged and the file stays for the next start.
    static void applyKept(const QString &directory, NotesStore &store);

    /// At the end of a run: writes what is typed and the changes still
    /// waiting, waiting for notes.db at most `timeoutSeconds` in all, and
    /// keeps in `directory` what it did not take by then. Answers what was
    /// kept (empty when everything is stored). Blocks of its own still
    /// queued after the wait do not run.
    static NotesRecovery storeAtQuit(NotesDraftStore &drafts, const std::vector<NoteChange> &changes, NotesStore &store,
                                     platform::DatabaseQueue &queue, const QString &directory, double timeoutSeconds);
};

} // namespace ferrick::notes
