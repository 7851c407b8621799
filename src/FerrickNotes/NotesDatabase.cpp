/*
 * Opens the notes database, brings its schema up to date and puts failures into words. Opening on
 * disk and in memory share configuration() and migrator(), and a NotesDatabase is made only after
 * migrate() has returned, so its holder finds the current schema. Triggers inside the database,
 * not C++ code, keep the search table in step with the notes and their lines. describeFailure()
 * and isFileProblem() both sort by SQLite's result codes, so a code added to one should be
 * considered for the other.
 */
#include "FerrickNotes/NotesDatabase.h"

#include "FerrickCore/AppDataDirectory.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/database/PrivateDatabaseFile.h"

#include <QStringList>

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace ferrick::notes {

namespace {

// AUTOINCREMENT keeps the id of a deleted note from being given out again. Lines and labels refer
// to a note by its uuid, whose UNIQUE constraint also makes it a permitted foreign key target.
const char *const v1Notes = R"(
    CREATE TABLE notes (
        id         INTEGER PRIMARY KEY AUTOINCREMENT,
        uuid       TEXT NOT NULL UNIQUE,
        body       TEXT NOT NULL,
        created_at REAL NOT NULL
    );
    CREATE INDEX idx_notes_created ON notes(created_at DESC);
)";

const char *const v2UpdatedAt = R"(
    ALTER TABLE notes ADD COLUMN updated_at REAL;
)";

// `pinned` is NOT NULL, so SQLite demands a default for the rows already there, which become
// unpinned; colour and archived_at start as NULL. The index puts pinned notes (1) before the
// others (0), newest first within each.
const char *const v3KeepColumns = R"(
    ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;
    ALTER TABLE notes ADD COLUMN colour TEXT;
    ALTER TABLE notes ADD COLUMN archived_at REAL;
    CREATE INDEX idx_notes_pinned_created ON notes(pinned DESC, created_at DESC);
)";

// Deleting a note deletes its lines through the cascade, which works only on a connection with
// foreign keys on (see configuration()). The index gives a note's lines sorted by position and
// saves the cascade a scan of the whole table.
const char *const v4Items = R"(
    CREATE TABLE note_items (
        id        INTEGER PRIMARY KEY AUTOINCREMENT,
        uuid      TEXT NOT NULL UNIQUE,
        note_uuid TEXT NOT NULL,
        text      TEXT NOT NULL,
        checked   INTEGER NOT NULL DEFAULT 0,
        position  INTEGER NOT NULL,
        FOREIGN KEY (note_uuid) REFERENCES notes(uuid) ON DELETE CASCADE
    );
    CREATE INDEX idx_note_items_note ON note_items(note_uuid, position);
)";

// The searchable content of a note is its body, a space, and its lines' texts.
const char *const v5FullText = R"(
    CREATE VIRTUAL TABLE notes_fts USING fts5(uuid UNINDEXED, content);
    CREATE TRIGGER notes_fts_ai AFTER INSERT ON notes BEGIN
        INSERT INTO notes_fts(uuid, content) VALUES (new.uuid, new.body);
    END;
    CREATE TRIGGER notes_fts_au AFTER UPDATE OF body ON notes BEGIN
        UPDATE notes_fts SET content = new.body || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = new.uuid), '')
        WHERE uuid = new.uuid;
    END;
    CREATE TRIGGER notes_fts_ad AFTER DELETE ON notes BEGIN
        DELETE FROM notes_fts WHERE uuid = old.uuid;
    END;
    CREATE TRIGGER note_items_fts_ai AFTER INSERT ON note_items BEGIN
        UPDATE notes_fts SET content = COALESCE((SELECT body FROM notes WHERE uuid = new.note_uuid), '') || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = new.note_uuid), '')
        WHERE uuid = new.note_uuid;
    END;
    CREATE TRIGGER note_items_fts_au AFTER UPDATE OF text ON note_items BEGIN
        UPDATE notes_fts SET content = COALESCE((SELECT body FROM notes WHERE uuid = new.note_uuid), '') || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = new.note_uuid), '')
        WHERE uuid = new.note_uuid;
    END;
    CREATE TRIGGER note_items_fts_ad AFTER DELETE ON note_items BEGIN
        UPDATE notes_fts SET content = COALESCE((SELECT body FROM notes WHERE uuid = old.note_uuid), '') || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = old.note_uuid), '')
        WHERE uuid = old.note_uuid;
    END;
)";

// The triggers fire only for rows written from now on, so the notes already stored are copied in
// once, within the same migration.
const char *const v5Backfill = "INSERT INTO notes_fts(uuid, content) SELECT uuid, body FROM notes";

// NOCASE makes "Work" and "work" the same name, so the second is refused; it folds only the
// letters A to Z, so "É" and "é" stay two names. Deleting a folder sets folder_uuid to NULL and
// keeps its notes. With foreign keys on, SQLite accepts an added REFERENCES column only with a
// NULL default, as here.
const char *const v6Folders = R"(
    CREATE TABLE folders (
        id         INTEGER PRIMARY KEY AUTOINCREMENT,
        uuid       TEXT NOT NULL UNIQUE,
        name       TEXT NOT NULL UNIQUE COLLATE NOCASE,
        created_at REAL NOT NULL
    );
    ALTER TABLE notes ADD COLUMN folder_uuid TEXT REFERENCES folders(uuid) ON DELETE SET NULL;
    CREATE INDEX idx_notes_folder ON notes(folder_uuid, pinned DESC, created_at DESC);
)";

const char *const v7Trash = R"(
    ALTER TABLE notes ADD COLUMN deleted_at REAL;
)";

// The pair as primary key lets a note carry a label only once. That key is sorted by note first,
// so finding the notes of a label, or clearing the pairs of a deleted one, needs the separate
// index on label_uuid.
const char *const v8Labels = R"(
    CREATE TABLE labels (
        id         INTEGER PRIMARY KEY AUTOINCREMENT,
        uuid       TEXT NOT NULL UNIQUE,
        name       TEXT NOT NULL UNIQUE COLLATE NOCASE,
        created_at REAL NOT NULL
    );
    CREATE TABLE note_labels (
        note_uuid  TEXT NOT NULL REFERENCES notes(uuid) ON DELETE CASCADE,
        label_uuid TEXT NOT NULL REFERENCES labels(uuid) ON DELETE CASCADE,
        PRIMARY KEY (note_uuid, label_uuid)
    );
    CREATE INDEX idx_note_labels_label ON note_labels(label_uuid);
)";

// The search table again, keyed by the note's row: the triggers find a note's
// search row through that key instead of reading every row, and a search joins
// the notes by it. Prefixes of one to three characters get indexes of their
// own, so the first letters typed read one list instead of merging the lists
// of every word they start. Each note keeps the search content it had. The
// list's order gets an index of its own, so a list is read in order, unsorted.
const char *const v9KeyedFullText = R"(
    CREATE TEMP TABLE notes_fts_carried AS
        SELECT notes.id AS id, notes_fts.content AS content
        FROM notes JOIN notes_fts ON notes_fts.uuid = notes.uuid
        GROUP BY notes.id;
    DROP TRIGGER notes_fts_ai;
    DROP TRIGGER notes_fts_au;
    DROP TRIGGER notes_fts_ad;
    DROP TRIGGER note_items_fts_ai;
    DROP TRIGGER note_items_fts_au;
    DROP TRIGGER note_items_fts_ad;
    DROP TABLE notes_fts;
    CREATE VIRTUAL TABLE notes_fts USING fts5(content, prefix = '1 2 3');
    INSERT INTO notes_fts(rowid, content) SELECT id, content FROM temp.notes_fts_carried;
    INSERT INTO notes_fts(rowid, content)
        SELECT id, body || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = notes.uuid), '')
        FROM notes WHERE id NOT IN (SELECT id FROM temp.notes_fts_carried);
    DROP TABLE temp.notes_fts_carried;
    CREATE INDEX idx_notes_order ON notes(pinned DESC, created_at DESC, id DESC);
    CREATE TRIGGER notes_fts_ai AFTER INSERT ON notes BEGIN
        INSERT INTO notes_fts(rowid, content) VALUES (new.id, new.body);
    END;
    CREATE TRIGGER notes_fts_au AFTER UPDATE OF body ON notes BEGIN
        UPDATE notes_fts SET content = new.body || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = new.uuid), '')
        WHERE rowid = new.id;
    END;
    CREATE TRIGGER notes_fts_ad AFTER DELETE ON notes BEGIN
        DELETE FROM notes_fts WHERE rowid = old.id;
    END;
    CREATE TRIGGER note_items_fts_ai AFTER INSERT ON note_items BEGIN
        UPDATE notes_fts SET content = COALESCE((SELECT body FROM notes WHERE uuid = new.note_uuid), '') || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = new.note_uuid), '')
        WHERE rowid = (SELECT id FROM notes WHERE uuid = new.note_uuid);
    END;
    CREATE TRIGGER note_items_fts_au AFTER UPDATE OF text ON note_items BEGIN
        UPDATE notes_fts SET content = COALESCE((SELECT body FROM notes WHERE uuid = new.note_uuid), '') || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = new.note_uuid), '')
        WHERE rowid = (SELECT id FROM notes WHERE uuid = new.note_uuid);
    END;
    CREATE TRIGGER note_items_fts_ad AFTER DELETE ON note_items BEGIN
        UPDATE notes_fts SET content = COALESCE((SELECT body FROM notes WHERE uuid = old.note_uuid), '') || ' ' ||
            COALESCE((SELECT group_concat(text, ' ') FROM note_items WHERE note_uuid = old.note_uuid), '')
        WHERE rowid = (SELECT id FROM notes WHERE uuid = old.note_uuid);
    END;
)";

platform::DatabaseConfiguration configuration()
{
    platform::DatabaseConfiguration configuration;
    configuration.label = QStringLiteral("notes");
    // The access layer leaves foreign keys off; the schema's cascades need them.
    // A search reads every live note with its lines: with SQLite's default
    // 2 MiB page cache a few thousand notes no longer fit, and each keystroke
    // read the file again. Up to 32 MiB stay cached, used as pages are read.
    configuration.prepareDatabase = [](platform::DatabaseConnection &db) {
        // Both settings belong to the connection, not to the file, so each new connection has to
        // set them. A negative cache_size counts KiB: 32768 / 1024 = 32 MiB. Switching
        // foreign_keys has no effect inside a transaction, so this must run outside one.
        db.executeScript(QStringLiteral("PRAGMA foreign_keys = ON; PRAGMA cache_size = -32768"));
    };
    return configuration;
}

} // namespace

// Registers the migrations up to and including `last`; a name not in the list registers all nine.
// With "v4_note_items" the result holds v1 to v4, the schema as it was before search.
platform::DatabaseMigrator NotesDatabase::migrator(const QString &last)
{
    platform::DatabaseMigrator migrator;
    // The order is fixed, since later scripts alter or drop what earlier ones created. v9 saves
    // the search content in a temporary table before it drops the table of v5; GROUP BY notes.id
    // there keeps a note with two search rows from inserting the same rowid twice. The scripts do
    // without IF NOT EXISTS, so running one of these migrations twice on a database fails.
    const std::pair<const char *, std::vector<const char *>> migrations[] = {
        {"v1_notes", {v1Notes}},
        {"v2_notes_updated_at", {v2UpdatedAt}},
        {"v3_notes_keep_columns", {v3KeepColumns}},
        {"v4_note_items", {v4Items}},
        {"v5_notes_fts", {v5FullText, v5Backfill}},
        {"v6_note_folders", {v6Folders}},
        {"v7_notes_trash", {v7Trash}},
        {"v8_note_labels", {v8Labels}},
        {"v9_notes_fts_keyed", {v9KeyedFullText}},
    };
    for (const auto &[name, scripts] : migrations) {
        QStringList sql;
        for (const char *script : scripts)
            sql.append(QString::fromUtf8(script));
        // `sql` is captured by value because the lambda runs later, in migrate(), when the loop's
        // list is gone. SQLite turns defer_foreign_keys off at each commit, so each migration sets
        // it for itself.
        migrator.registerMigration(QString::fromLatin1(name), [sql](platform::DatabaseConnection &db) {
            // Foreign keys are checked when the migration commits, not statement by statement.
            db.executeScript(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
            for (const QString &script : sql)
                db.executeScript(script);
        });
        if (QLatin1String(name) == last)
            break;
    }
    return migrator;
}

std::unique_ptr<NotesDatabase> NotesDatabase::production(const platform::DefaultsStore &defaults)
{
    return open(core::AppDataDirectory::base(defaults));
}

// The steps depend on their order: prepare() yields the path to open, and migrate() runs last, on
// the configured connection, before the caller gets the database. Whatever one of them throws
// reaches the caller, and describeFailure() can put it into words.
std::unique_ptr<NotesDatabase> NotesDatabase::open(const QString &directory)
{
    const QString path = platform::PrivateDatabaseFile::prepare(directory, fileName());
    auto queue = platform::DatabaseQueue::open(path, configuration());
    platform::PrivateDatabaseFile::restrictFiles(path);
    migrator().migrate(*queue);
    return std::unique_ptr<NotesDatabase>(new NotesDatabase(std::move(queue)));
}

std::unique_ptr<NotesDatabase> NotesDatabase::inMemoryForTesting()
{
    auto queue = platform::DatabaseQueue::openInMemory(configuration());
    migrator().migrate(*queue);
    return std::unique_ptr<NotesDatabase>(new NotesDatabase(std::move(queue)));
}

// Rethrows the failure to get at its type. The texts start in lower case and have no full stop
// because NotesChangeQueue puts them inside a sentence: "Could not pin a note: the disk is full."
QString NotesDatabase::describeFailure(const std::exception_ptr &failure)
{
    if (platform::DatabaseMigrationError::isWrittenByNewerVersion(failure))
        return QStringLiteral("the notes database was written by a newer version of Ondrel");
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::DatabaseError &error) {
        switch (error.code()) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("another program is using the notes database");
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return QStringLiteral("the notes database is read-only");
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("the notes database is damaged");
        case SQLITE_FULL:
            return QStringLiteral("the disk is full");
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            return QStringLiteral("the notes database cannot be reached");
        default:
            // Reached only by codes not listed above, so a migration that failed with SQLITE_FULL
            // is reported as a full disk, not as a failed update.
            if (dynamic_cast<const platform::DatabaseMigrationError *>(&error))
                return QStringLiteral("the notes database cannot be brought up to date");
            break;
        }
    } catch (...) {
    }
    // Left for a null failure, an exception that is no DatabaseError, and a code without a text of
    // its own.
    return QStringLiteral("the notes database is unavailable");
}

// SQLITE_BUSY and SQLITE_LOCKED fall to the default and give false, as they describe a lock that
// can pass and not the state of the file. A null failure gives false too, since nothing is thrown.
bool NotesDatabase::isFileProblem(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const platform::DatabaseError &error) {
        switch (error.code()) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            return true;
        default:
            return false;
        }
    } catch (...) {
    }
    return false;
}

NotesDatabase::NotesDatabase(std::unique_ptr<platform::DatabaseQueue> queue)
    : m_queue(std::move(queue))
{
}

// Defined here, where DatabaseQueue is a complete type, as unique_ptr needs to delete it.
NotesDatabase::~NotesDatabase() = default;

} // namespace ferrick::notes
