#include "FerrickNotes/NotesDatabase.h"

#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ferrick::notes {
namespace {

using platform::DatabaseConnection;

const QStringList allMigrations{
    QStringLiteral("v1_notes"),        QStringLiteral("v2_notes_updated_at"), QStringLiteral("v3_notes_keep_columns"),
    QStringLiteral("v4_note_items"),   QStringLiteral("v5_notes_fts"),        QStringLiteral("v6_note_folders"),
    QStringLiteral("v7_notes_trash"),  QStringLiteral("v8_note_labels")};

qint64 count(platform::DatabaseQueue &queue, const QString &sql)
{
    return queue.read([&](DatabaseConnection &db) { return db.scalar(sql).toInteger().value_or(-1); });
}

TEST(NotesDatabase, AFirstOpenCreatesAPrivateFileWithEveryMigrationAndAReopenRunsNone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/Ferrick"));
    {
        std::unique_ptr<NotesDatabase> database = NotesDatabase::open(folder);
        EXPECT_EQ(platform::DatabaseMigrator::appliedMigrations(database->queue()), allMigrations);
        database->queue().write([](DatabaseConnection &db) {
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('A', 'kept', 1)"));
        });
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(QDir(folder).filePath(QStringLiteral("notes.db"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::unique_ptr<NotesDatabase> again = NotesDatabase::open(folder);
    EXPECT_EQ(platform::DatabaseMigrator::appliedMigrations(again->queue()), allMigrations);
    EXPECT_EQ(count(again->queue(), QStringLiteral("SELECT COUNT(*) FROM notes")), 1);
}

TEST(NotesDatabase, AFolderAtThePathOrAnUnknownMigrationFailsTheOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("notes.db")));
    EXPECT_THROW(NotesDatabase::open(dir.path()), platform::DatabaseError);

    QTemporaryDir newer;
    NotesDatabase::open(newer.path())->queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO ondrel_migrations (identifier) VALUES ('v9_from_the_future')"));
    });
    EXPECT_THROW(NotesDatabase::open(newer.path()), platform::DatabaseMigrationError);
}

class NotesSchema : public testing::Test
{
protected:
    void SetUp() override
    {
        database = NotesDatabase::inMemoryForTesting();
        queue().write([](DatabaseConnection &db) {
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
            return db.scalar(QStringLiteral("SELECT content FROM notes_fts WHERE uuid = 'N'")).toText().value_or(QString());
        });
    }
    std::unique_ptr<NotesDatabase> database;
};

TEST_F(NotesSchema, TheSearchContentIsTheBodyAndTheLinesAndFollowsTheirChangesOnly)
{
    EXPECT_EQ(content(), QStringLiteral("shopping apples pears"));
    queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("UPDATE notes SET pinned = 1, colour = 'red', archived_at = 2, deleted_at = 3 "
                                  "WHERE uuid = 'N'"));
        db.execute(QStringLiteral("UPDATE note_items SET checked = 1 WHERE uuid = 'I1'"));
    });
    EXPECT_EQ(content(), QStringLiteral("shopping apples pears"));
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("UPDATE notes SET body = 'market' WHERE uuid = 'N'")); });
    EXPECT_EQ(content(), QStringLiteral("market apples pears"));
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("DELETE FROM note_items WHERE uuid = 'I2'")); });
    EXPECT_EQ(content(), QStringLiteral("market apples"));
}

TEST_F(NotesSchema, DeletingANoteTakesItsLinesLinksAndSearchRowAndAFolderOnlyLeavesItsNotes)
{
    queue().write([](DatabaseConnection &db) { db.execute(QStringLiteral("DELETE FROM folders WHERE uuid = 'F'")); });
    EXPECT_EQ(count(queue(), QStringLiteral("SELECT COUNT(*) FROM notes WHERE folder_uuid IS NULL")), 1);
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
    EXPECT_THROW(queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('G', 'WORK', 1)"));
    }),
                 platform::DatabaseError);
    EXPECT_NO_THROW(queue().write([](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('H', 'ärger', 1)"));
        db.execute(QStringLiteral("INSERT INTO folders (uuid, name, created_at) VALUES ('K', 'Ärger', 1)"));
    }));
}

TEST(NotesDatabaseMigration, NotesOfAnOlderFileGetTheirBodyAloneAsSearchContent)
{
    QTemporaryDir dir;
    {
        auto queue = platform::DatabaseQueue::open(dir.filePath(QStringLiteral("notes.db")));
        NotesDatabase::migrator(QStringLiteral("v4_note_items")).migrate(*queue);
        queue->write([](DatabaseConnection &db) {
            db.execute(QStringLiteral("INSERT INTO notes (uuid, body, created_at) VALUES ('N', 'old', 1)"));
            db.execute(QStringLiteral("INSERT INTO note_items (uuid, note_uuid, text, position) VALUES ('I', 'N', 'line', 0)"));
        });
    }
    std::unique_ptr<NotesDatabase> database = NotesDatabase::open(dir.path());
    EXPECT_EQ(database->queue().read([](DatabaseConnection &db) {
        return db.scalar(QStringLiteral("SELECT content FROM notes_fts WHERE uuid = 'N'")).toText();
    }),
              QStringLiteral("old"));
}

} // namespace
} // namespace ferrick::notes
