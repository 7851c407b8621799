#pragma once

#include <QString>

#include <memory>

namespace ferrick::platform {
class DatabaseMigrator;
class DatabaseQueue;
class DefaultsStore;
}

namespace ferrick::stt {

/// The dictation history database, "dictations.db" in the data folder: one
/// table of dictations (migration "v1_dictations") behind one serial queue.
class DictationHistoryDatabase
{
public:
    static QString fileName() { return QStringLiteral("dictations.db"); }

    /// Opens the database in the application data folder. Throws what
    /// core::AppDataDirectory::base() throws, and as open(inDirectory).
    static std::unique_ptr<DictationHistoryDatabase> production(const platform::DefaultsStore &defaults);
    /// Creates `directory` (0700) when missing, opens "dictations.db" in it
    /// (0600, secure delete on, so erased dictations leave no text behind in
    /// the file) and runs the migration. Throws platform::DatabaseError, or
    /// core::AppDataDirectory::CreationError for the folder.
    static std::unique_ptr<DictationHistoryDatabase> open(const QString &directory);
    /// A private in-memory database with the same schema.
    static std::unique_ptr<DictationHistoryDatabase> inMemoryForTesting();

    static platform::DatabaseMigrator migrator();

    ~DictationHistoryDatabase();
    DictationHistoryDatabase(const DictationHistoryDatabase &) = delete;
    DictationHistoryDatabase &operator=(const DictationHistoryDatabase &) = delete;

    platform::DatabaseQueue &queue() const { return *m_queue; }

private:
    explicit DictationHistoryDatabase(std::unique_ptr<platform::DatabaseQueue> queue);

    std::unique_ptr<platform::DatabaseQueue> m_queue;
};

} // namespace ferrick::stt
