/*
 * Tests how a clipboard database file is created, migrated, protected by file modes and refused
 * when its records disagree with its tables. Most checks open ClipboardDatabase in an inner scope,
 * let it close, and then look at the file from outside with the sqlite3 tool or stat, so they see
 * what reached the disk and not what a live connection reports. Settings that live in a connection
 * are read through its queue instead. The fixture's temporary directory is the shared ground for
 * the paths, and the old-file test builds its inputs by hand from SQL scripts.
 */
#include "FerrickClipboard/ClipboardDatabase.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ferrick::clipboard;
using namespace ferrick::platform;

// GoogleTest looks up PrintTo by argument-dependent lookup, so the overload has to sit in the
// namespace QString belongs to, which these macros open when Qt is built with one. With it, a
// failed comparison prints readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// What the sqlite3 command-line tool reports about a file, as a user or an
// auditor would see it.
QString sqliteTool(const QString &file, const QString &command)
{
    // Failures come back as marker text instead of an exception, so a missing tool or a run over
    // 30 seconds fails the caller's comparison and shows the reason. Standard error is appended to
    // standard output, so an SQL error also breaks an expected value.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty())
        return QStringLiteral("<sqlite3 missing>");
    QProcess process;
    process.start(tool, {file, command});
    if (!process.waitForFinished(30000))
        return QStringLiteral("<sqlite3 timed out>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed() + QString::fromUtf8(process.readAllStandardError()).trimmed();
}

// Returns the permission bits alone: a regular file with st_mode 0100600 gives 0600. A failed stat
// gives 07777, which the 0777 mask can never produce, so a missing file cannot pass a mode check.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 07777;
    return st.st_mode & 0777;
}

// A database at the first migration, with two rows that get ids 1 and 2. The first has a NULL app
// name, which exercises the COALESCE in the full-text index. Whitespace matters here, because
// SQLite keeps the text of CREATE statements and the migrated schema is compared with a fresh one
// as text.
const QString v1Only = QStringLiteral(R"(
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
    INSERT INTO clipboard_items (uuid, kind, preview, byte_size, source_app_name, created_at)
      VALUES ('11111111-1111-1111-1111-111111111111', 'text', 'old row without app', 19, NULL, 1000.0),
             ('22222222-2222-2222-2222-222222222222', 'text', 'second', 6, 'Terminal', 1001.0);
)");

// GoogleTest builds a new fixture for each test, so every test starts with its own empty
// directory, which QTemporaryDir removes afterwards.
class ClipboardDatabaseTest : public ::testing::Test
{
protected:
    // Neither "data" nor "Ferrick" exists at the start, so opening here also requires the missing
    // parent folders to be created.
    QString folder() const { return dir.filePath(QStringLiteral("data/Ferrick")); }
    QString file() const { return folder() + QStringLiteral("/clipboard.db"); }

    QTemporaryDir dir;
};

TEST_F(ClipboardDatabaseTest, FreshFileHasTheSchemaAsTheCommandLineToolSeesIt)
{
    { auto db = ClipboardDatabase::open(folder()); }
    const QString schema = sqliteTool(file(), QStringLiteral(".schema"));
    // The fragments must match to the space and line break, since .schema prints stored SQL. The
    // blob columns follow created_at after a leading comma because ALTER TABLE ADD COLUMN appends
    // to the stored CREATE TABLE text.
    for (const char *expected : {
             "CREATE TABLE clipboard_items (",
             "uuid             TEXT    NOT NULL UNIQUE",
             "created_at       REAL    NOT NULL\n    , payload_blob   BLOB, thumbnail_blob BLOB);",
             "CREATE INDEX idx_items_created ON clipboard_items(created_at DESC);",
             "CREATE INDEX idx_items_pinned  ON clipboard_items(is_pinned DESC, created_at DESC);",
             "CREATE INDEX idx_items_private_created\n      ON clipboard_items(is_private, created_at DESC);",
             "CREATE VIRTUAL TABLE clipboard_fts USING fts5(",
             "tokenize='unicode61 remove_diacritics 2'",
             "CREATE TRIGGER clipboard_ai AFTER INSERT ON clipboard_items BEGIN",
             "CREATE TRIGGER clipboard_ad AFTER DELETE ON clipboard_items BEGIN",
             "CREATE TRIGGER clipboard_au AFTER UPDATE ON clipboard_items BEGIN",
         })
        EXPECT_TRUE(schema.contains(QString::fromUtf8(expected))) << expected << "\n--- schema:\n" << schema.toStdString();
    EXPECT_EQ(sqliteTool(file(), QStringLiteral("SELECT group_concat(identifier, ',') FROM ondrel_migrations ORDER BY position")),
              QStringLiteral("v1_clipboard_items,v2_fts5_search,v3_private_covering_index,v4_image_payload_blobs"));
    // SQLite reports 0 for no auto-vacuum, 1 for full and 2 for incremental. The mode is kept in
    // the file, so a separate process can read it.
    EXPECT_EQ(sqliteTool(file(), QStringLiteral("PRAGMA auto_vacuum")), QStringLiteral("2"));
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
}

TEST_F(ClipboardDatabaseTest, OldFilesAreMigratedToTheSameSchemaAndConverted)
{
    { auto fresh = ClipboardDatabase::open(dir.filePath(QStringLiteral("fresh"))); }
    // The old files get a hand-written ondrel_migrations table, so its SQL is left out of the
    // comparison. Filtering on tbl_name drops its automatic index too.
    const QString schemaQuery = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE tbl_name <> 'ondrel_migrations' ORDER BY name");
    const QString freshSchema = sqliteTool(dir.filePath(QStringLiteral("fresh/clipboard.db")), schemaQuery);

    // The recorded names must agree with what the script creates, because the migrator continues
    // from the records.
    struct Row {
        const char *name;
        QStringList recorded;
        QString script;
    };
    // The index reads its content from clipboard_items, so removing an entry needs the 'delete'
    // command with the old values exactly as they were indexed. That is why COALESCE appears in
    // the delete branches as well as the inserts.
    const QString v2 = QStringLiteral(R"(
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
)");
    // The first case has v2, v3 and v4 still to run, the second v3 and v4; both must end in the
    // same schema.
    const std::vector<Row> table = {
        {"v1 only, rows before the full-text index", {QStringLiteral("v1_clipboard_items")}, v1Only},
        {"v1 and v2 recorded", {QStringLiteral("v1_clipboard_items"), QStringLiteral("v2_fts5_search")}, v1Only + v2},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        QTemporaryDir old;
        const QString path = old.filePath(QStringLiteral("clipboard.db"));
        // An old file made without incremental auto-vacuum, world-readable.
        {
            // Going through DatabaseQueue directly keeps ClipboardDatabase from migrating the file
            // while it is being prepared. The scope ends before the modes are changed and the tool
            // looks at it.
            auto queue = DatabaseQueue::open(path);
            queue->write([&](DatabaseConnection &db) {
                db.executeScript(row.script);
                db.executeScript(QStringLiteral("CREATE TABLE ondrel_migrations (position INTEGER PRIMARY KEY AUTOINCREMENT, identifier TEXT NOT NULL UNIQUE)"));
                for (const auto &name : row.recorded)
                    db.execute(QStringLiteral("INSERT INTO ondrel_migrations (identifier) VALUES (?)"), {name});
            });
        }
        ::chmod(QFile::encodeName(path).constData(), 0644);
        ::chmod(QFile::encodeName(old.path()).constData(), 0755);
        // Guards the starting point: without a 0 here, the 2 expected later would not prove a
        // conversion. SQLite needs a VACUUM to move a file that already has tables from none to
        // incremental.
        ASSERT_EQ(sqliteTool(path, QStringLiteral("PRAGMA auto_vacuum")), QStringLiteral("0"));

        { auto db = ClipboardDatabase::open(old.path()); }

        const QString migrated = sqliteTool(path, schemaQuery);
        EXPECT_EQ(migrated, freshSchema) << migrated.toStdString() << "\n--- fresh:\n" << freshSchema.toStdString();
        EXPECT_EQ(sqliteTool(path, QStringLiteral("PRAGMA auto_vacuum")), QStringLiteral("2"));
        // A count of 2 shows both that no row was lost and that the added columns are NULL in old
        // rows.
        EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT COUNT(*) FROM clipboard_items WHERE payload_blob IS NULL AND thumbnail_blob IS NULL")),
                  QStringLiteral("2"));
        // Rows written before the index existed are in it (the one without an app name too).
        EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT group_concat(rowid) FROM clipboard_fts WHERE clipboard_fts MATCH 'old OR second'")),
                  QStringLiteral("1,2"));
        // With rank 1, FTS5 also compares the index with the content table. Success prints
        // nothing, while a mismatch would put an error message in the result.
        EXPECT_EQ(sqliteTool(path, QStringLiteral("INSERT INTO clipboard_fts(clipboard_fts, rank) VALUES('integrity-check', 1)")), QString());
        EXPECT_EQ(sqliteTool(path, QStringLiteral("SELECT COUNT(*) FROM ondrel_migrations")), QStringLiteral("4"));
        EXPECT_EQ(modeOf(old.path()), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
    }
}

TEST_F(ClipboardDatabaseTest, CompanionFilesGetOwnerOnlyModeOnlyWhenPresent)
{
    // The companions are made before the database, so that open finds them already there with mode
    // 0644 and has to tighten them.
    QDir().mkpath(folder());
    for (const auto &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile companion(file() + suffix);
        ASSERT_TRUE(companion.open(QIODevice::WriteOnly));
        companion.close();
        ::chmod(QFile::encodeName(companion.fileName()).constData(), 0644);
    }
    { auto db = ClipboardDatabase::open(folder()); }
    EXPECT_EQ(modeOf(file() + QStringLiteral("-wal")), 0600u);
    EXPECT_EQ(modeOf(file() + QStringLiteral("-shm")), 0600u);

    // The counterpart in an untouched folder: no companion file may be left behind once the
    // database is closed.
    QTemporaryDir clean;
    { auto db = ClipboardDatabase::open(clean.path()); }
    EXPECT_FALSE(QFile::exists(clean.filePath(QStringLiteral("clipboard.db-wal"))));
    EXPECT_FALSE(QFile::exists(clean.filePath(QStringLiteral("clipboard.db-shm"))));
}

TEST_F(ClipboardDatabaseTest, ConnectionSettingsApplyToFilesOnly)
{
    auto onDisk = ClipboardDatabase::open(folder());
    auto memory = ClipboardDatabase::inMemoryForTesting();
    // Asks the database's own connection, since secure_delete is a connection setting that the
    // command-line tool would not see.
    auto pragma = [](ClipboardDatabase &db, const QString &name) {
        return db.queue().read([&](DatabaseConnection &c) { return c.scalar(QStringLiteral("PRAGMA ") + name).toInteger(); });
    };
    EXPECT_EQ(pragma(*onDisk, QStringLiteral("secure_delete")), 1);
    EXPECT_EQ(pragma(*onDisk, QStringLiteral("auto_vacuum")), 2);
    EXPECT_EQ(pragma(*memory, QStringLiteral("auto_vacuum")), 0);
    // The in-memory database skips the auto-vacuum setting but still runs the full list of
    // migrations.
    EXPECT_EQ(DatabaseMigrator::appliedMigrations(memory->queue()), ClipboardDatabase::migrator().identifiers());
    // Passes as long as nothing is thrown; no page count is checked.
    onDisk->reclaimFreePages();
}

TEST_F(ClipboardDatabaseTest, NewestSchemaWithoutItsMigrationRecordIsRefusedWithTheReasonAndKept)
{
    {
        // Leaves tables at v4 with records ending at v3. The next open therefore tries v4 again
        // and meets a payload_blob column that already exists.
        auto db = ClipboardDatabase::open(folder());
        db->queue().write([](DatabaseConnection &c) {
            c.execute(QStringLiteral("INSERT INTO clipboard_items (uuid, kind, preview, byte_size, created_at) "
                                     "VALUES ('33333333-3333-3333-3333-333333333333', 'text', 'kept', 4, 1.0)"));
            c.execute(QStringLiteral("DELETE FROM ondrel_migrations WHERE identifier = 'v4_image_payload_blobs'"));
        });
    }
    // A try block is used because the exact message is checked as well as the type. Any other
    // exception type escapes and fails the test.
    try {
        ClipboardDatabase::open(folder());
        FAIL() << "a file whose records do not match its tables was opened";
    } catch (const DatabaseMigrationError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("the database already contains what migration \"v4_image_payload_blobs\" creates "
                                 "(duplicate column name: payload_blob) but does not record that migration in "
                                 "ondrel_migrations; its records do not match its tables, so it was left as it is"));
    }
    // The refused open must change nothing: the row is still there, and v4 has not been added to
    // the records.
    EXPECT_EQ(sqliteTool(file(), QStringLiteral("SELECT preview FROM clipboard_items")), QStringLiteral("kept"));
    EXPECT_EQ(sqliteTool(file(), QStringLiteral("SELECT group_concat(identifier, ' ') FROM ondrel_migrations")),
              QStringLiteral("v1_clipboard_items v2_fts5_search v3_private_covering_index"));
}

TEST_F(ClipboardDatabaseTest, FolderThatCannotBeCreatedIsAnError)
{
    // A plain file stands where a parent folder is needed, so creating the folder fails whatever
    // permissions the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_ANY_THROW(ClipboardDatabase::open(blocker.fileName() + QStringLiteral("/sub")));
}

TEST_F(ClipboardDatabaseTest, ProductionOpensInTheDataFolder)
{
    // The environment belongs to the whole process, so the old value is put back for later tests.
    // A null result means the variable was unset, which differs from set but empty, hence the two
    // ways of restoring it.
    const QByteArray previous = qgetenv("ONDREL_DATA_DIR");
    qputenv("ONDREL_DATA_DIR", QFile::encodeName(folder()));
    MemoryDefaultsStore defaults;
    { auto db = ClipboardDatabase::production(defaults); }
    if (previous.isNull())
        qunsetenv("ONDREL_DATA_DIR");
    else
        qputenv("ONDREL_DATA_DIR", previous);
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_EQ(modeOf(folder()), 0700u);
}

} // namespace
