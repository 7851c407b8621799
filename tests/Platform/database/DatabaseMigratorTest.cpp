#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace ferrick::platform;

namespace {

class DatabaseMigratorTest : public ::testing::Test
{
protected:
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
    QStringList runs;
};

TEST_F(DatabaseMigratorTest, AppliesEachMigrationOnceInRegistrationOrder)
{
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
    migratorWith(names).migrate(*queue);
    EXPECT_EQ(runs, (QStringList{QStringLiteral("two"), QStringLiteral("three")}));
    EXPECT_EQ(logged(), names);
}

TEST_F(DatabaseMigratorTest, RefusesADatabaseFromANewerVersion)
{
    migratorWith({QStringLiteral("one"), QStringLiteral("future")}).migrate(*queue);
    runs.clear();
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
