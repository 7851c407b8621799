/*
 * Opens the SQLite database behind the clipboard history and brings its schema up to date before
 * handing it out. open() prepares the path, opens the queue, runs the migrations and then converts
 * the vacuum mode, so a returned object already has the full schema. production() only chooses the
 * folder, and inMemoryForTesting() shares the migrations but skips the file steps. Afterwards the
 * object lends its queue to callers and gives free pages back on request.
 */
#include "FerrickClipboard/ClipboardDatabase.h"

#include "FerrickCore/AppDataDirectory.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/database/PrivateDatabaseFile.h"

namespace ferrick::clipboard {

namespace {

// AUTOINCREMENT keeps the id of a deleted row from being used again. The v2 script uses this id as
// the rowid of the full-text index, so the column ties both tables together.
const char *const v1Script = R"(
    CREATE TABLE clipboard_items (
        id               INTEGER PRIMARY KEY AUTOINCREMENT,
        uuid             TEXT    NOT NULL UNIQUE,
        kind             TEXT    NOT NULL,
        preview          TEXT    NOT NULL,
        byte_size        INTEGER NOT NULL,
        source_bundle_id TEXT,
        source_app_name  TEXT,
        is_pinned        INTEGER NOT NULL DEFAULT 0,
        is_private       INTEGER NOT NULL DEFAULT 0,
        created_at       REAL    NOT NULL
    );
    CREATE INDEX idx_items_created ON clipboard_items(created_at DESC);
    CREATE INDEX idx_items_pinned  ON clipboard_items(is_pinned DESC, created_at DESC);
)";

// The index uses external content: it holds the terms, while column values are read from
// clipboard_items by id, so the triggers must mirror each change. The 'delete' command needs
// exactly the values that were indexed; that is why the same COALESCE appears in the initial fill
// and in all three triggers. Changing it in one place would leave stale terms behind. The INSERT
// ... SELECT indexes rows that existed before the triggers.
const char *const v2Script = R"(
    CREATE VIRTUAL TABLE clipboard_fts USING fts5(
        preview,
        source_app_name,
        content='clipboard_items',
        content_rowid='id',
        tokenize='unicode61 remove_diacritics 2'
    );
    INSERT INTO clipboard_fts(rowid, preview, source_app_name)
      SELECT id, preview, COALESCE(source_app_name, '')
        FROM clipboard_items;
    CREATE TRIGGER clipboard_ai AFTER INSERT ON clipboard_items BEGIN
        INSERT INTO clipboard_fts(rowid, preview, source_app_name)
          VALUES (new.id, new.preview, COALESCE(new.source_app_name, ''));
    END;
    CREATE TRIGGER clipboard_ad AFTER DELETE ON clipboard_items BEGIN
        INSERT INTO clipboard_fts(clipboard_fts, rowid, preview, source_app_name)
          VALUES ('delete', old.id, old.preview, COALESCE(old.source_app_name, ''));
    END;
    CREATE TRIGGER clipboard_au AFTER UPDATE ON clipboard_items BEGIN
        INSERT INTO clipboard_fts(clipboard_fts, rowid, preview, source_app_name)
          VALUES ('delete', old.id, old.preview, COALESCE(old.source_app_name, ''));
        INSERT INTO clipboard_fts(rowid, preview, source_app_name)
          VALUES (new.id, new.preview, COALESCE(new.source_app_name, ''));
    END;
)";

// Serves queries that filter on is_private and sort by newest first: rows with equal is_private
// already lie in date order, so no separate sort is needed.
const char *const v3Script = R"(
    CREATE INDEX idx_items_private_created
      ON clipboard_items(is_private, created_at DESC);
)";

// Both columns are nullable without a default, so rows that predate them read as NULL. The history
// trim relies on a NULL payload to count such a row by its preview.
const char *const v4Script = R"(
    ALTER TABLE clipboard_items ADD COLUMN payload_blob   BLOB;
    ALTER TABLE clipboard_items ADD COLUMN thumbnail_blob BLOB;
)";

} // namespace

platform::DatabaseMigrator ClipboardDatabase::migrator()
{
    platform::DatabaseMigrator migrator;
    const std::pair<const char *, const char *> migrations[] = {
        {"v1_clipboard_items", v1Script},
        {"v2_fts5_search", v2Script},
        {"v3_private_covering_index", v3Script},
        {"v4_image_payload_blobs", v4Script},
    };
    // Order matters: v2, v3 and v4 all refer to the table that v1 creates.
    for (const auto &[name, script] : migrations) {
        const QString sql = QString::fromUtf8(script);
        // The lambda captures its own copy of the script because it runs later, from migrate(),
        // when this loop has long ended.
        migrator.registerMigration(QString::fromLatin1(name), [sql](platform::DatabaseConnection &db) { db.executeScript(sql); });
    }
    return migrator;
}

std::unique_ptr<ClipboardDatabase> ClipboardDatabase::production(const platform::DefaultsStore &defaults)
{
    return open(core::AppDataDirectory::base(defaults));
}

std::unique_ptr<ClipboardDatabase> ClipboardDatabase::open(const QString &directory)
{
    const QString path = platform::PrivateDatabaseFile::prepare(directory, fileName());
    platform::DatabaseConfiguration configuration;
    configuration.label = QStringLiteral("clipboard");
    configuration.prepareDatabase = [](platform::DatabaseConnection &db) {
        // Makes SQLite overwrite deleted content with zeros. This is a setting of the connection,
        // not of the file, so it has to be made at each open.
        db.executeScript(QStringLiteral("PRAGMA secure_delete = ON"));
        // Takes effect directly only while the file has no tables, hence its place before the
        // migrations. For an older file convertToIncrementalAutoVacuum() does the rest.
        db.executeScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    };
    auto queue = platform::DatabaseQueue::open(path, configuration);

    // Comes after the open because SQLite creates the -wal and -shm companions only once the
    // database is in use.
    platform::PrivateDatabaseFile::restrictFiles(path);

    migrator().migrate(*queue);
    // std::make_unique cannot reach the private constructor, so the object is created with new and
    // owned at once; if the conversion below throws, it is destroyed.
    std::unique_ptr<ClipboardDatabase> database(new ClipboardDatabase(std::move(queue)));
    database->convertToIncrementalAutoVacuum();
    return database;
}

std::unique_ptr<ClipboardDatabase> ClipboardDatabase::inMemoryForTesting()
{
    auto queue = platform::DatabaseQueue::openInMemory();
    migrator().migrate(*queue);
    return std::unique_ptr<ClipboardDatabase>(new ClipboardDatabase(std::move(queue)));
}

ClipboardDatabase::ClipboardDatabase(std::unique_ptr<platform::DatabaseQueue> queue)
    : m_queue(std::move(queue))
{
}

ClipboardDatabase::~ClipboardDatabase() = default;

void ClipboardDatabase::convertToIncrementalAutoVacuum()
{
    // SQLite refuses VACUUM inside a transaction.
    m_queue->writeWithoutTransaction([](platform::DatabaseConnection &db) {
        const auto mode = db.scalar(QStringLiteral("PRAGMA auto_vacuum")).toInteger();
        if (mode == 2)
            return;
        // The mode of an existing file only changes when VACUUM rebuilds it.
        db.executeScript(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
        db.executeScript(QStringLiteral("VACUUM"));
    });
}

// Has an effect only in incremental mode; with another mode, as in a database from
// inMemoryForTesting(), SQLite leaves the free pages where they are.
void ClipboardDatabase::reclaimFreePages()
{
    m_queue->writeWithoutTransaction([](platform::DatabaseConnection &db) {
        // incremental_vacuum frees one page per step of the statement; run it to the end.
        db.query(QStringLiteral("PRAGMA incremental_vacuum"));
    });
}

} // namespace ferrick::clipboard
