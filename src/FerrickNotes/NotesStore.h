#pragma once

#include "FerrickNotes/Note.h"
#include "FerrickNotes/NoteFolder.h"
#include "FerrickNotes/NoteLabel.h"
#include "FerrickNotes/NotesAutosaving.h"

#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ferrick::platform {
class MainQueue;
}

namespace ferrick::notes {

class NotesDatabase;

/// The one reader and writer of notes.db: notes with their checklist lines,
/// pin, colour, archive, the 7-day trash, full-text search, folders and
/// labels. Keeps no cache: every query reads the database. Each call blocks
/// until the database's serial queue ran it; every write is one transaction,
/// so a failed write leaves the database as it was. Database failures throw
/// platform::DatabaseError. Must not be called from inside another access to
/// the same queue.
class NotesStore final : public NotesAutosaving
{
public:
    /// Seven days, the trash's retention.
    static constexpr double trashRetention = 604800;

    /// Thrown before anything is written.
    struct FolderError : std::runtime_error {
        enum class Kind { BlankName, NoSuchFolder };
        explicit FolderError(Kind kind);
        Kind kind;
    };
    struct LabelError : std::runtime_error {
        enum class Kind { BlankName, NoSuchLabel };
        explicit LabelError(Kind kind);
        Kind kind;
    };

    /// Keeps the database and deletes for good the notes trashed more than
    /// seven days before `sweepAt`; a failing sweep is logged ("app.ferrick.notes",
    /// "trash") and the store is usable all the same. `now` is the clock of
    /// the operations that take the current time.
    NotesStore(std::shared_ptr<NotesDatabase> database, double sweepAt, std::function<double()> now);
    ~NotesStore() override;

    // Reads; each returns the notes with their lines.
    /// Every row of notes, archived and trashed ones included.
    qint64 count();
    /// Live notes, pinned first then newest, at most `limit` (negative: all).
    std::vector<Note> queryLast(qint64 limit);
    /// Live notes, pinned first then newest; of one folder when given.
    std::vector<Note> queryAll(const std::optional<QUuid> &folder = std::nullopt);
    /// Archived notes not in the trash, most recently archived first.
    std::vector<Note> queryArchived();
    /// Notes in the trash deleted no earlier than `now` − `retention`, most recently deleted first.
    std::vector<Note> queryTrash(double now, double retention);
    /// Live notes whose body or lines hold every word of `text` as a word
    /// start; a blank text lists every live note, one without a letter or digit none.
    std::vector<Note> search(const QString &text);

    /// A note of a list before it is read: its row number and its folder.
    struct ListedNote {
        qint64 row = 0;
        std::optional<QUuid> folderID;

        friend bool operator==(const ListedNote &, const ListedNote &) = default;
    };

    // The same lists read in two steps, for a view that shows a few notes of
    // many: which notes, in the list's order, without their bodies or lines;
    // then the notes of the rows in view.
    std::vector<ListedNote> listAll(const std::optional<QUuid> &folder = std::nullopt);
    std::vector<ListedNote> listArchived();
    std::vector<ListedNote> listTrash(double now, double retention);
    std::vector<ListedNote> listSearch(const QString &text);
    /// The notes of those rows with their lines, in the order given; a row no
    /// longer stored is left out.
    std::vector<Note> notesAt(const std::vector<qint64> &rows);

    /// Whether a note (live, archived or trashed) has the identifier.
    bool contains(const QUuid &noteUUID);
    /// The note (live, archived or trashed) with that identifier, with its lines.
    std::optional<Note> note(const QUuid &noteUUID);

    // Writes.
    /// Runs `block` (the store's own calls) as one transaction: all of its
    /// writes are stored, or none when it throws.
    void inTransaction(const std::function<void()> &block);
    /// The note (text as given) and its lines with their own positions, in one transaction.
    void insert(const Note &note) override;
    /// As insert(), without waiting: written on the database's queue after
    /// everything asked before it (waiting there for another program's lock),
    /// then `done` runs on `mainQueue` with the failure (null once stored).
    /// The write needs only the database, not this store.
    void insertInBackground(const Note &note, platform::MainQueue &mainQueue, std::function<void(std::exception_ptr failure)> done);
    /// Stores the trimmed text as the body and `now` as the update time; a
    /// blank text is refused (false) for a note without lines. False when no note has the identifier.
    bool update(const QUuid &noteUUID, const QString &text, double now);
    bool updateBody(const QUuid &noteUUID, const QString &text) override;
    /// Replaces the note's lines with `items`, positioned 0, 1, 2 … in list order.
    void setItems(const QUuid &noteUUID, const std::vector<NoteItem> &items) override;
    bool setItemChecked(const QUuid &itemUUID, bool checked);
    bool setPinned(const QUuid &noteUUID, bool pinned);
    bool setColour(const QUuid &noteUUID, const std::optional<NoteColour> &colour);
    bool setArchived(const QUuid &noteUUID, bool archived, double now);
    /// Moves the note to the trash (again: its seven days start anew).
    void deleteNote(const QUuid &noteUUID, double now);
    void deleteNote(const QUuid &noteUUID) override;
    /// Takes the note out of the trash; true when the note exists.
    bool restore(const QUuid &noteUUID);
    /// Deletes the note with its lines, label links and search entry.
    void deleteForever(const QUuid &noteUUID) override;
    /// Deletes the notes trashed before `now` − `retention`; answers how many.
    qint64 purgeExpiredTrash(double now, double retention);
    /// Deletes every note; folders and labels stay.
    void clear();

    // Folders.
    /// Ordered by name, ignoring the case of A to Z.
    std::vector<NoteFolder> folders();
    /// The folder of that name (ignoring the case of A to Z and the outer
    /// spaces) as stored, or a new one. Throws FolderError::BlankName.
    NoteFolder createFolder(const QString &name, double now);
    /// False for a blank name or an unknown folder; a name another folder has throws.
    bool renameFolder(const QUuid &folderUUID, const QString &name);
    /// Its notes stay, without a folder.
    void deleteFolder(const QUuid &folderUUID);
    /// Moves the note into the folder (none: out of any). Throws
    /// FolderError::NoSuchFolder for an unknown folder; false when no note has the identifier.
    bool setFolder(const QUuid &noteUUID, const std::optional<QUuid> &folderUUID);

    // Labels (no view uses them).
    std::vector<NoteLabel> labels();
    std::vector<NoteLabel> labels(const QUuid &noteUUID);
    NoteLabel createLabel(const QString &name, double now);
    bool renameLabel(const QUuid &labelUUID, const QString &name);
    void deleteLabel(const QUuid &labelUUID);
    /// Throws LabelError::NoSuchLabel; a note that does not exist fails on its foreign key.
    void addLabel(const QUuid &labelUUID, const QUuid &noteUUID);
    void removeLabel(const QUuid &labelUUID, const QUuid &noteUUID);
    /// The live notes carrying the label; every live note without one.
    std::vector<Note> queryAllWithLabel(const std::optional<QUuid> &label);

    /// The full-text query for a search text: each run of letters, marks and
    /// digits as a quoted prefix term, joined by " AND "; none without any.
    static std::optional<QString> ftsQuery(const QString &text);

private:
    std::shared_ptr<NotesDatabase> m_database;
    std::function<double()> m_now;
};

} // namespace ferrick::notes
