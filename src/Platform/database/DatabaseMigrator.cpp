#include "Platform/database/DatabaseMigrator.h"

#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <algorithm>

#include <sqlite3.h>
#include <stdexcept>

namespace ferrick::platform {

const QString DatabaseMigrator::bookkeepingTable = QStringLiteral("ondrel_migrations");

namespace {

const QString createBookkeeping = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ondrel_migrations ("
    " position INTEGER PRIMARY KEY AUTOINCREMENT,"
    " identifier TEXT NOT NULL UNIQUE)");

QStringList readApplied(DatabaseConnection &db)
{
    QStringList applied;
    const auto exists = db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                                  {DatabaseMigrator::bookkeepingTable});
    if (exists.toInteger().value_or(0) == 0)
        return applied;
    for (const auto &row : db.query(QStringLiteral("SELECT identifier FROM ondrel_migrations ORDER BY position")))
        applied.append(row.text(QStringLiteral("identifier")));
    return applied;
}

/// Says what went wrong with a migration; its transaction was rolled back, so
/// the file is as it was before it.
QString failureText(const QString &identifier, const DatabaseError &error)
{
    // A table, index or column the migration creates is already there: the
    // schema is ahead of the records (they were edited, or the file was put
    // together by hand). Applying it again can only fail; guessing which
    // records are missing could damage the file.
    const QString &cause = error.message();
    if (cause.contains(QLatin1String("duplicate column name")) || cause.contains(QLatin1String("already exists")))
        return QStringLiteral("the database already contains what migration \"%1\" creates (%2) but does not "
                              "record that migration in %3; its records do not match its tables, so it was left "
                              "as it is")
            .arg(identifier, cause, DatabaseMigrator::bookkeepingTable);
    return QStringLiteral("migration \"%1\" failed (%2); it was rolled back and the database left as it was before it")
        .arg(identifier, cause);
}

/// Why a record that names migrations this build does not know is damage
/// rather than a newer version's; empty when it reads as a newer version's.
QString recordDamage(DatabaseQueue &queue, const QStringList &known, const QStringList &applied,
                     const QStringList &unknown)
{
    const auto wellFormed = [](const QString &identifier) {
        return !identifier.isEmpty() && identifier.size() <= 200
               && std::all_of(identifier.begin(), identifier.end(), [](QChar c) {
                      return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
                  });
    };
    for (const QString &identifier : unknown)
        if (!wellFormed(identifier))
            return QStringLiteral("it names a migration that no version writes");
    for (const QString &identifier : known)
        if (!applied.contains(identifier))
            return QStringLiteral("migration \"%1\" is missing from it").arg(identifier);
    const QString check = queue.read([](DatabaseConnection &db) {
        return db.scalar(QStringLiteral("PRAGMA quick_check(1)")).toText().value_or(QString());
    });
    if (check != QLatin1String("ok"))
        return check.isEmpty() ? QStringLiteral("its pages do not check out") : check;
    return {};
}

} // namespace

void DatabaseMigrator::registerMigration(const QString &identifier, std::function<void(DatabaseConnection &)> migrate)
{
    if (identifiers().contains(identifier))
        throw std::logic_error("migration registered twice: " + identifier.toStdString());
    m_migrations.push_back({identifier, std::move(migrate)});
}

QStringList DatabaseMigrator::identifiers() const
{
    QStringList result;
    for (const auto &m : m_migrations)
        result.append(m.identifier);
    return result;
}

void DatabaseMigrator::migrate(DatabaseQueue &queue) const
{
    const QStringList known = identifiers();
    // A database that is up to date is only read: a read-only file (or one
    // another process holds for writing) still opens and can be listed.
    const auto hasEverything = [&known](const QStringList &applied) {
        return !known.isEmpty() && std::all_of(known.begin(), known.end(), [&applied](const QString &identifier) {
                   return applied.contains(identifier);
               });
    };
    QStringList applied = queue.read([](DatabaseConnection &db) { return readApplied(db); });
    if (!hasEverything(applied))
        applied = queue.write([](DatabaseConnection &db) {
            db.executeScript(createBookkeeping);
            return readApplied(db);
        });
    QStringList unknown;
    for (const auto &identifier : applied)
        if (!known.contains(identifier))
            unknown.append(identifier);
    if (!unknown.isEmpty()) {
        // A newer version records every migration this one knows (a schema
        // only grows) and names its own as these are named. Anything else read
        // from the record, or a file whose pages do not check out, is damage,
        // which no newer version mends.
        if (const QString damage = recordDamage(queue, known, applied, unknown); !damage.isEmpty())
            throw DatabaseMigrationError(
                QStringLiteral("the database's record of its migrations is damaged (%1)").arg(damage),
                DatabaseError(SQLITE_CORRUPT, SQLITE_CORRUPT, damage));
        throw DatabaseMigrationError::newerVersion(
            QStringLiteral("the database records migrations this version does not know (%1); "
                           "it was written by a newer version")
                .arg(unknown.join(QStringLiteral(", "))));
    }

    for (const auto &migration : m_migrations) {
        if (applied.contains(migration.identifier))
            continue;
        try {
            queue.write([&migration](DatabaseConnection &db) {
                migration.migrate(db);
                db.execute(QStringLiteral("INSERT INTO ondrel_migrations (identifier) VALUES (?)"),
                           {migration.identifier});
            });
        } catch (const DatabaseMigrationError &) {
            throw;
        } catch (const DatabaseError &error) {
            throw DatabaseMigrationError(failureText(migration.identifier, error), error);
        }
    }
}

QStringList DatabaseMigrator::appliedMigrations(DatabaseQueue &queue)
{
    return queue.read([](DatabaseConnection &db) { return readApplied(db); });
}

} // namespace ferrick::platform
