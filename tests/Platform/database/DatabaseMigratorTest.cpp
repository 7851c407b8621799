/*
 * Exercises the database migrator against an in-memory database and, at the end, against a file
 * made read-only. The fixture builds migrators whose steps leave two traces: an entry in a list in
 * memory and a row in a table. Comparing the two tells a step that ran from a step whose work was
 * kept. Most tests migrate the same queue with several migrators in turn, so what was applied has
 * to be remembered by the database and not by the migrator object.
 */
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/fake/ReadOnlyDatabaseFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>

using namespace ferrick::platform;

namespace {

class DatabaseMigratorTest : public ::testing::Test
{
protected:
    // Each step captures the fixture, so the returned migrator must not be run after the test has
    // ended. The step called failing breaks only after its insert, which gives the rollback
    // something to undo; with the default empty name no step in these tests fails.
    DatabaseMigrator migratorWith(const QStringList &names, const QString &failing = {})
    {
        DatabaseMigrator migrator;
        for (const auto &name : names) {
            migrator.registerMigration(name, [this, name, failing](DatabaseConnection &db) {
                runs.append(name);
                db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS log (name TEXT)"));
                db.execute(QStringLiteral("INSERT INTO log VALUES (?)"), {name});
                if (name == failing)
                    db.execute(QStringLiteral("THIS IS NOT SQL"));
            });
        }
        return migrator;
    }

    // Reads the rows that were committed, in insertion order. The table exists only once a first
    // migration has succeeded.
    QStringList logged()
    {
        return queue->read([](DatabaseConnection &db) {
            QStringList names;
            for (const auto &row : db.query(QStringLiteral("SELECT name FROM log ORDER BY rowid")))
                names.append(row.text(QStringLiteral("name")));
            return names;
        });
    }

    std::unique_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    // Grows even when a step is rolled back, unlike the log table, and is cleared between two
    // migrations to see just the second one.
    QStringList runs;
};

TEST_F(DatabaseMigratorTest, AppliesEachMigrationOnceInRegistrationOrder)
{
    // Deliberately not in alphabetical order, so a migrator that sorted its identifiers would fail
    // here.
    const QStringList names{QStringLiteral("v2_b"), QStringLiteral("v1_a"), QStringLiteral("v3_c")};
    migratorWith(names).migrate(*queue);
    migratorWith(names).migrate(*queue);
    EXPECT_EQ(runs, names);
    EXPECT_EQ(DatabaseMigrator::appliedMigrations(*queue), names);
}

TEST_F(DatabaseMigratorTest, AppliesOnlyMigrationsAddedSinceTheLastRun)
{
    migratorWith({QStringLiteral("one"), QStringLiteral("two")}).migrate(*queue);
    runs.clear();
    migratorWith({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}).migrate(*queue);
    EXPECT_EQ(runs, QStringList{QStringLiteral("three")});
}

TEST_F(DatabaseMigratorTest, FailedMigrationKeepsEarlierOnesAndIsRetried)
{
    const QStringList names{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    EXPECT_THROW(migratorWith(names, QStringLiteral("two")).migrate(*queue), DatabaseError);
    EXPECT_EQ(DatabaseMigrator::appliedMigrations(*queue), QStringList{QStringLiteral("one")});
    EXPECT_EQ(logged(), QStringList{QStringLiteral("one")}); // "two" rolled back whole

    runs.clear();
    // The second migrator has no failing step. It skips "one", which was recorded, and starts
    // again at "two".
    migratorWith(names).migrate(*queue);
    EXPECT_EQ(runs, (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(logged(), names);
}

TEST_F(DatabaseMigratorTest, RefusesADatabaseFromANewerVersion)
{
    migratorWith({QStringLiteral("one"), QStringLiteral("future")}).migrate(*queue);
    runs.clear();
    // The database lists "future", which this migrator does not know. The empty run list below
    // shows that the refusal comes before "two" gets a chance to run.
    EXPECT_THROW(migratorWith({QStringLiteral("one"), QStringLiteral("two")}).migrate(*queue), DatabaseMigrationError);
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(DatabaseMigratorTest, DuplicateIdentifierIsAProgrammingError)
{
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("a"), [](DatabaseConnection &) {});
    EXPECT_THROW(migrator.registerMigration(QStringLiteral("a"), [](DatabaseConnection &) {}), std::logic_error);
}

} // namespace

// An up-to-date database is only read, so a file SQLite opens read-only still
// opens and lists; one that lacks a migration fails as before.
TEST(DatabaseMigratorFileTest, AnUpToDateReadOnlyDatabaseOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read-only.db"));
    const auto migrator = [](const QStringList &names) {
        DatabaseMigrator m;
        for (const QString &name : names)
            m.registerMigration(name, [](DatabaseConnection &db) {
                db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS t (a)"));
            });
        return m;
    };
    // The queue is a temporary that ends with this statement, so the file is closed before it is
    // made read-only.
    migrator({QStringLiteral("one")}).migrate(*DatabaseQueue::open(path));
    ASSERT_TRUE(ferrick::platform::testsupport::makeDatabaseReadOnly(path));

    auto queue = DatabaseQueue::open(path);
    EXPECT_NO_THROW(migrator({QStringLiteral("one")}).migrate(*queue));
    EXPECT_EQ(DatabaseMigrator::appliedMigrations(*queue), QStringList{QStringLiteral("one")});
    try {
        migrator({QStringLiteral("one"), QStringLiteral("two")}).migrate(*queue);
        ADD_FAILURE() << "a missing migration on a read-only file must fail";
    } catch (const DatabaseError &error) {
        // The code proves that the write itself was refused, not that opening or listing failed.
        EXPECT_EQ(error.code(), SQLITE_READONLY);
    }
}
