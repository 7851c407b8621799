/*
 * Checks the notes database through plain SQL: which migrations run, the access rights of the
 * files, how a failed open is described, and what the schema's constraints and search index do on
 * their own. Files live in temporary folders, while the schema cases use a fresh in-memory
 * database filled by the fixture. An older file is made by running the migrator up to a named
 * migration on a bare queue, closing it and then letting NotesDatabase::open bring it up to date.
 * That order matters, since rows written before the index exists are treated differently from
 * later ones.
 */
#include "FerrickNotes/NotesDatabase.h"

#include "FerrickNotes/NotesStore.h"

#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <sys/stat.h>

namespace ferrick::notes {
namespace {

using platform::DatabaseConnection;

// Compared as a whole list, so both the names and their order count. A new migration needs its
// identifier added at the end, or every comparison with this list fails.
const QStringList allMigrations{
    QStringLiteral("v1_notes"),        QStringLiteral("v2_notes_updated_at"), QStringLiteral("v3_notes_keep_columns"),
    QStringLiteral("v4_note_items"),   QStringLiteral("v5_notes_fts"),        QStringLiteral("v6_note_folders"),
    QStringLiteral("v7_notes_trash"),  QStringLiteral("v8_note_labels"),      QStringLiteral("v9_notes_fts_keyed")};

// Gives -1 when the query yields no integer, which no COUNT can return, so a broken query is not
// mistaken for an empty table.
qint64 count(platform::DatabaseQueue &queue, const QString &sql)
{
    return queue.read([&](DatabaseConnection &db) { return db.scalar(sql).toInteger().value_or(-1); });
}

TEST(NotesDatabase, AFirstOpenCreatesAPrivateFileWithEveryMigrationAndAReopenRunsNone)
{
    QTemporaryDir dir;
    // Neither level of this path exists yet, so the open has to create both.
    const QString folder = dir.filePath(QStringLiteral("data/Ferrick"));
    {
        // Lives only in this block, so the file is closed before its rights are read and before
        // the second open.
        std::unique_ptr<NotesDatabase> database = NotesDatabase::open(folder);
        EXPECT_EQ(platform::DatabaseMigrator::appliedMigrations(database->queue()), allMigrations);
        database->queue().write([](DatabaseConnection &db) {
            // The uuid 'A' would not parse as an identifier. That does no harm here, because the
            // row is only counted and not read back as a note.
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('A', 'kept', 1)"));
        });
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits. What remains must be access for the owner alone: 0700 for
    // the folder, which needs the search bit, and 0600 for the file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(QStringLiteral("notes.db"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::unique_ptr<NotesDatabase> again = NotesDatabase::open(folder);
    EXPECT_EQ(platform::DatabaseMigrator::appliedMigrations(again->queue()), allMigrations);
    // The row written before the close is still there, so the reopen did not build the tables
    // anew.
    EXPECT_EQ(count(again->queue(), QStringLiteral("SELECT COUNT(*) FROM notes")), 1);
}

TEST(NotesDatabase, AFolderAtThePathOrAnUnknownMigrationFailsTheOpen)
{
    QTemporaryDir dir;
    // A folder now sits where the database file belongs, and SQLite cannot open a folder as a
    // database.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("notes.db")));
    EXPECT_THROW(NotesDatabase::open(dir.path()), platform::DatabaseError);

    QTemporaryDir newer;
    // The temporary database lives until the end of this statement, so the file is closed again
    // before the next open reads the added record.
    NotesDatabase::open(newer.path())->queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO ondrel_migrations (identifier) VALUES ('v10_from_the_future')"));
    });
    EXPECT_THROW(NotesDatabase::open(newer.path()), platform::DatabaseMigrationError);
}

// A record of upgrades that names every upgrade of this version and more was
// written by a newer version; one that names an upgrade no version writes, or
// lacks one of this version's (its page damaged), is damage, named so and
// treated as a file problem.
TEST(NotesDatabase, ARecordOfUpgradesReadsAsANewerVersionOrAsDamage)
{
    struct Row {
        const char *name;
        const char *sql;
        bool newer;
    };
    // The first row makes ten records out of nine. The other two keep nine and change one name, so
    // the number of records alone would not show the difference; the names have to be compared.
    // The CAST stores the bytes as text without SQLite checking that they are UTF-8.
    const Row rows[] = {
        {"a newer version's", "INSERT INTO ondrel_migrations (identifier) VALUES ('v10_from_the_future')", true},
        {"a name no version writes",
         "UPDATE ondrel_migrations SET identifier = CAST(X'FFFE4142' AS TEXT) WHERE identifier = 'v1_notes'", false},
        {"one of this version's lost",
         "UPDATE ondrel_migrations SET identifier = 'v1_nXtes' WHERE identifier = 'v1_notes'", false},
    };
    for (const Row &row : rows) {
        QTemporaryDir dir;
        NotesDatabase::open(dir.path())->queue().write(
            [&row](DatabaseConnection &db) { db.execute(QString::fromUtf8(row.sql)); });
        // Kept beyond the catch block because the functions below classify an exception pointer.
        // Catching by reference to the base leaves the real type intact, so a
        // DatabaseMigrationError can still be told from other database errors.
        std::exception_ptr failure;
        try {
            NotesDatabase::open(dir.path());
        } catch (const platform::DatabaseError &) {
            failure = std::current_exception();
        }
        // Stays null when the open succeeds, and the checks below would then have nothing to
        // classify.
        ASSERT_TRUE(failure) << row.name;
        EXPECT_EQ(platform::DatabaseMigrationError::isWrittenByNewerVersion(failure), row.newer) << row.name;
        EXPECT_EQ(NotesDatabase::describeFailure(failure),
                  row.newer ? QStringLiteral("the notes database was written by a newer version of Ondrel")
                            : QStringLiteral("the notes database is damaged"))
            << row.name;
        // A file from a newer version is not a problem of the file itself, so the two answers are
        // opposites in every row.
        EXPECT_EQ(NotesDatabase::isFileProblem(failure), !row.newer) << row.name;
    }
}

// One note 'N' in folder 'F' with label 'L' and two lines, set up anew in memory for each test.
// The rows go in through SQL alone, so whatever appears in the search index was put there by the
// schema and not by store code.
class NotesSchema : public testing::Test
{
protected:
    void SetUp() override
    {
        database = NotesDatabase::inMemoryForTesting();
        queue().write([](DatabaseConnection &db) {
            // Folder, label and note come before the rows that refer to them, because foreign keys
            // are enforced on each insert.
            db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('F', 'Work', 1)"));
            db.execute(QStringLiteral("INSERT INTO labels (uuid, name, created_at) VALUES ('L', 'tag', 1)"));
            db.execute(QStringLiteral(
                "INSERT INTO notes (uuid, body, created_at, folder_uuid) VALUES ('N', 'shopping', 1, 'F')"));
            db.execute(QStringLiteral(
                "INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I1', 'N', 'apples', 0)"));
            db.execute(QStringLiteral(
                "INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I2', 'N', 'pears', 1)"));
            db.execute(QStringLiteral("INSERT INTO note_labels (note_uuid, label_uuid) VALUES ('N', 'L')"));
        });
    }
    platform::DatabaseQueue &queue() { return database->queue(); }
    QString content()
    {
        return queue().read([](DatabaseConnection &db) {
            // The index row is found by the note's integer id, which is its rowid, not by its
            // uuid. A note without an index row reads as an empty string here.
            return db.scalar(QStringLiteral("SELECT content FROM notes_fts WHERE rowid = (SELECT id FROM notes WHERE uuid = 'N')"))
                .toText()
                .value_or(QString());
        });
    }
    std::unique_ptr<NotesDatabase> database;
};

TEST_F(NotesSchema, TheSearchContentIsTheBodyAndTheLinesAndFollowsTheirChangesOnly)
{
    // The body comes first, then the text of the lines, joined by single spaces.
    EXPECT_EQ(content(), QStringLiteral("shopping apples pears"));
    // These columns carry no searchable text. Archiving, trashing or ticking must therefore leave
    // the content as it is, including the lines.
    queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("UPDATE notes SET pinned = 1, colour = 'red', archived_at = 2, deleted_at = 3 "
                                  "WHERE uuid = 'N'"));
        db.execute(QStringLiteral("UPDATE note_items SET checked = 1 WHERE uuid = 'I1'"));
    });
    EXPECT_EQ(content(), QStringLiteral("shopping apples pears"));
    // A changed body replaces only its own part: the lines' words have to be gathered again, or
    // "apples pears" would drop out of the search.
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("UPDATE notes SET body = 'market' WHERE uuid = 'N'")); });
    EXPECT_EQ(content(), QStringLiteral("market apples pears"));
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("DELETE FROM note_items WHERE uuid = 'I2'")); });
    EXPECT_EQ(content(), QStringLiteral("market apples"));
}

TEST_F(NotesSchema, DeletingANoteTakesItsLinesLinksAndSearchRowAndAFolderOnlyLeavesItsNotes)
{
    // The folder goes first, while the note is still there to show that its folder_uuid becomes
    // NULL and that it is not deleted along with the folder.
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("DELETE FROM folders WHERE uuid = 'F'")); });
    EXPECT_EQ(count(queue(), QStringLiteral("SELECT COUNT(*) FROM notes WHERE folder_uuid IS NULL")), 1);
    // Only the note is deleted by hand; its lines, label link and search row must follow. The
    // label itself stays, as other notes may use it.
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("DELETE FROM notes WHERE uuid = 'N'")); });
    EXPECT_EQ(count(queue(), QStringLiteral("SELECT COUNT(*) FROM note_items")), 0);
    EXPECT_EQ(count(queue(), QStringLiteral("SELECT COUNT(*) FROM note_labels")), 0);
    EXPECT_EQ(count(queue(), QStringLiteral("SELECT COUNT(*) FROM notes_fts")), 0);
    EXPECT_EQ(count(queue(), QStringLiteral("SELECT COUNT(*) FROM labels")), 1);
}

TEST_F(NotesSchema, ForeignKeysAndCaseFoldedNamesAreEnforced)
{
    EXPECT_THROW(queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('X', 'none', 't', 0)"));
    }),
                 platform::DatabaseError);
    // 'WORK' clashes with the fixture's 'Work'. The uuid 'G' is new, so the name alone can be the
    // reason for the refusal.
    EXPECT_THROW(queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('G', 'WORK', 1)"));
    }),
                 platform::DatabaseError);
    // Folding covers ASCII letters only, as SQLite's built-in case folding does, so 'ä' and 'Ä'
    // count as different and both folders are accepted.
    EXPECT_NO_THROW(queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('H', 'ärger', 1)"));
        db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('K', 'Ärger', 1)"));
    }));
}

TEST(NotesDatabaseMigration, NotesOfAnOlderFileGetTheirBodyAloneAsSearchContent)
{
    QTemporaryDir dir;
    {
        // Opened as a bare queue because NotesDatabase::open would run all migrations at once. The
        // file name must be the one that open looks for in the folder.
        auto queue = platform::DatabaseQueue::open(dir.filePath(QStringLiteral("notes.db")));
        // Stops before v5_notes_fts, so the note and its line are written while there is no search
        // index.
        NotesDatabase::migrator(QStringLiteral("v4_note_items")).migrate(*queue);
        queue->write([](DatabaseConnection &db) {
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('N', 'old', 1)"));
            db.execute(QStringLiteral("INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I', 'N', 'line', 0)"));
        });
    }
    std::unique_ptr<NotesDatabase> database = NotesDatabase::open(dir.path());
    // The result stays an optional, so a note left out of the index differs from one with empty
    // content. The expected text is "old" and not "old line": the upgrade indexes the body alone.
    EXPECT_EQ(database->queue().read([](DatabaseConnection &db) {
        return db.scalar(QStringLiteral("SELECT content FROM notes_fts WHERE rowid = (SELECT id FROM notes WHERE uuid = 'N')"))
            .toText();
    }),
              QStringLiteral("old"));
}

// Runs a search given as SQL with one parameter, the FTS query built from the text. The optional
// is dereferenced unchecked, so the text must contain something searchable. The SQL has to sort
// its rows, because callers compare the lists in order.
QStringList uuidsMatching(platform::DatabaseQueue &queue, const QString &sql, const QString &text)
{
    return queue.read([&](DatabaseConnection &db) {
        QStringList uuids;
        for (const platform::DatabaseRow &row : db.query(sql, {*NotesStore::ftsQuery(text)}))
            uuids.append(row.value(0).toText().value_or(QString()));
        return uuids;
    });
}

TEST(NotesDatabaseMigration, AFileOfTheLastSchemaKeepsWhatEachSearchFindsAndFollowsLaterChanges)
{
    // Prefixes of every indexed length and longer, Cyrillic, accents either
    // way, two words, and a line's word that an older file never indexed.
    const QStringList searches{QStringLiteral("m"),      QStringLiteral("mi"),     QStringLiteral("mil"),
                               QStringLiteral("milk"),   QStringLiteral("ив"),     QStringLiteral("Иван"),
                               QStringLiteral("muller"), QStringLiteral("MÜ"),     QStringLiteral("naive"),
                               QStringLiteral("café"),   QStringLiteral("old"),    QStringLiteral("meeting milk"),
                               QStringLiteral("bread"),  QStringLiteral("nothing")};
    // Before the last migration the index has a uuid column of its own. Afterwards the uuid comes
    // from notes, joined on rowid, so the same search needs two statements, both sorted by uuid to
    // make the results comparable.
    const QString before = QStringLiteral("SELECT uuid FROM notes_fts WHERE notes_fts MATCH ? ORDER BY uuid");
    const QString after = QStringLiteral("SELECT notes.uuid FROM notes JOIN notes_fts ON notes_fts.rowid = notes.id\n"
                                         "WHERE notes_fts MATCH ? ORDER BY notes.uuid");
    QTemporaryDir dir;
    std::map<QString, QStringList> found;
    {
        auto queue = platform::DatabaseQueue::open(dir.filePath(QStringLiteral("notes.db")));
        // The first of two stages: 'OLD' and its line are written before the index exists, so
        // "bread" is not in it. The notes added after the second stage are indexed as they are
        // written, lines included.
        NotesDatabase::migrator(QStringLiteral("v4_note_items")).migrate(*queue);
        queue->write([](DatabaseConnection &db) {
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('OLD', 'old minutes', 1)"));
            db.execute(QStringLiteral("INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I0', 'OLD', 'bread', 0)"));
        });
        NotesDatabase::migrator(QStringLiteral("v8_note_labels")).migrate(*queue);
        queue->write([](DatabaseConnection &db) {
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('A', 'Meeting with Müller', 2)"));
            db.execute(QStringLiteral("INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I1', 'A', 'milk', 0)"));
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('B', 'Позвонить Ивану', 3)"));
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('C', 'naïve café', 4)"));
            // Would match "mil" as well. Deleting it shows that the index forgets a note, and that
            // the upgrade does not bring it back.
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('GONE', 'mill', 5)"));
            db.execute(QStringLiteral("DELETE FROM notes WHERE uuid = 'GONE'"));
        });
        for (const QString &text : searches)
            found[text] = uuidsMatching(*queue, before, text);
    }
    // Two results are checked against fixed answers, because comparing before with after would
    // also pass if every search came back empty.
    ASSERT_EQ(found[QStringLiteral("mil")], QStringList{QStringLiteral("A")});
    ASSERT_EQ(found[QStringLiteral("bread")], QStringList{});

    std::unique_ptr<NotesDatabase> database = NotesDatabase::open(dir.path());
    platform::DatabaseQueue &queue = database->queue();
    EXPECT_EQ(platform::DatabaseMigrator::appliedMigrations(queue), allMigrations);
    // "bread" still finds nothing at this point: the upgrade keeps what was indexed and does not
    // gather the old line.
    for (const QString &text : searches)
        EXPECT_EQ(uuidsMatching(queue, after, text), found[text]) << text.toStdString();

    // One change of each kind: a new body, a new line and a deleted note. The body update makes
    // the schema rebuild the content of 'OLD' from body and lines, which is how "bread" becomes
    // findable at last.
    queue.write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("UPDATE notes SET body = 'older minutes' WHERE uuid = 'OLD'"));
        db.execute(QStringLiteral("INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I2', 'B', 'milk', 0)"));
        db.execute(QStringLiteral("DELETE FROM notes WHERE uuid = 'A'"));
    });
    EXPECT_EQ(uuidsMatching(queue, after, QStringLiteral("bread")), QStringList{QStringLiteral("OLD")});
    // 'B' matches through its new line "milk" and 'OLD' through "minutes", while 'A' is gone.
    EXPECT_EQ(uuidsMatching(queue, after, QStringLiteral("mi")), (QStringList{QStringLiteral("B"), QStringLiteral("OLD")}));
    // 'OLD', 'B' and 'C' remain, one index row for each note.
    EXPECT_EQ(count(queue, QStringLiteral("SELECT COUNT(*) FROM notes_fts")), 3);
}

} // namespace
} // namespace ferrick::notes
