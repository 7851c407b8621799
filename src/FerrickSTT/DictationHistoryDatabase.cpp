/*
 * Opens the dictation database and brings its schema up to date before handing it out. Both the
 * file and the in-memory path obtain a queue, run the migrator on it and then move it into the new
 * object, which owns it from there on. When a step throws, no object is created, so a caller does
 * not get one whose migration failed.
 */
#include "FerrickSTT/DictationHistoryDatabase.h"

#include "FerrickCore/AppDataDirectory.h"
#include "Platform/database/DatabaseMigrator.h"
#include "Platform/database/DatabaseQueue.h"

#include <QDir>

namespace ferrick::stt {

namespace {

// The growing id breaks ties between rows with equal created_at, and UNIQUE makes a second insert
// of the same uuid fail.
const char *const v1Script = R"(
    CREATE TABLE dictations (
        id         INTEGER PRIMARY KEY AUTOINCREMENT,
        uuid       TEXT    NOT NULL UNIQUE,
        text       TEXT    NOT NULL,
        -- REAL, always bound as a floating-point number: one storage class per
        -- column, or ordering by it goes wrong.
        created_at REAL    NOT NULL
    );
    CREATE INDEX idx_dictations_created ON dictations(created_at DESC);
)";

} // namespace

platform::DatabaseMigrator DictationHistoryDatabase::migrator()
{
    platform::DatabaseMigrator migrator;
    const QString sql = QString::fromUtf8(v1Script);
    migrator.registerMigration(QStringLiteral("v1_dictations"),
                               [sql](platform::DatabaseConnection &db) { db.executeScript(sql); });
    return migrator;
}

std::unique_ptr<DictationHistoryDatabase> DictationHistoryDatabase::production(const platform::DefaultsStore &defaults)
{
    return open(core::AppDataDirectory::base(defaults));
}

std::unique_ptr<DictationHistoryDatabase> DictationHistoryDatabase::open(const QString &directory)
{
    // This comes first because SQLite creates a missing database file but not a missing folder.
    core::AppDataDirectory::createPrivateDirectory(directory);
    platform::DatabaseConfiguration configuration;
    configuration.label = QStringLiteral("dictations");
    configuration.prepareDatabase = [](platform::DatabaseConnection &db) {
        db.executeScript(QStringLiteral("PRAGMA secure_delete = ON"));
    };
    auto queue = platform::DatabaseQueue::open(QDir(directory).filePath(fileName()), configuration);
    migrator().migrate(*queue);
    // std::make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<DictationHistoryDatabase>(new DictationHistoryDatabase(std::move(queue)));
}

std::unique_ptr<DictationHistoryDatabase> DictationHistoryDatabase::inMemoryForTesting()
{
    auto queue = platform::DatabaseQueue::openInMemory();
    migrator().migrate(*queue);
    return std::unique_ptr<DictationHistoryDatabase>(new DictationHistoryDatabase(std::move(queue)));
}

DictationHistoryDatabase::DictationHistoryDatabase(std::unique_ptr<platform::DatabaseQueue> queue)
    : m_queue(std::move(queue))
{
}

DictationHistoryDatabase::~DictationHistoryDatabase() = default;

} // namespace ferrick::stt
