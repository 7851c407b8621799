#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ferrick::platform {

class DatabaseConnection;
class DatabaseQueue;

/// Ordered, named schema migrations. Each registered migration is applied at
/// most once per database, in registration order, each in its own write
/// transaction together with its record in the bookkeeping table
/// "ondrel_migrations" (so a failed migration leaves no record and the next
/// migrate() retries it and those after it).
class DatabaseMigrator
{
public:
    /// Registers a migration. A second registration under the same identifier
    /// throws std::logic_error.
    void registerMigration(const QString &identifier, std::function<void(DatabaseConnection &)> migrate);

    /// The registered identifiers, in order.
    QStringList identifiers() const;

    /// Applies every registered migration not yet recorded in the database.
    /// Throws DatabaseMigrationError naming a failing migration and the cause
    /// (earlier ones stay applied; the failing one is rolled back), and, before
    /// changing anything, when the database
    /// records migrations this migrator does not know: such a file was written by
    /// a newer version (isWrittenByNewerVersion()), and migrating it further
    /// could damage it; unless the record reads as damaged (a name no version
    /// writes, one of this build's migrations missing, pages that do not
    /// check out), which is thrown with SQLite's code for damage (SQLITE_CORRUPT).
    void migrate(DatabaseQueue &queue) const;

    /// The identifiers recorded in the database, in the order they were applied.
    static QStringList appliedMigrations(DatabaseQueue &queue);

    static const QString bookkeepingTable;

private:
    struct Migration {
        QString identifier;
        std::function<void(DatabaseConnection &)> migrate;
    };
    std::vector<Migration> m_migrations;
};

} // namespace ferrick::platform
