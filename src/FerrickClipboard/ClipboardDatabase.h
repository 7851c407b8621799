#pragma once

#include <QString>

#include <memory>

namespace ferrick::platform {
class DatabaseMigrator;
class DefaultsStore;
class DatabaseQueue;
}

namespace ferrick::clipboard {

/// The clipboard history database, "clipboard.db" in the data folder: the
/// owner-only folder and files, per-connection settings (secure delete,
/// incremental auto-vacuum), the four named migrations, and the one serial
/// access queue every statement of the history store runs through.
class ClipboardDatabase
{
public:
    static QString fileName() { return QStringLiteral("clipboard.db"); }

    /// Opens the database in the application data folder. Throws what
    /// core::AppDataDirectory::base() throws, and as open(inDirectory).
    static std::unique_ptr<ClipboardDatabase> production(const platform::DefaultsStore &defaults);

    /// In order: creates `directory` (and missing parents) with mode 0700 and
    /// sets it to 0700; opens "clipboard.db" with secure_delete ON and
    /// auto_vacuum INCREMENTAL on the connection; sets the file and its -wal and
    /// -shm companions (those that exist) to 0600, ignoring failures; runs the
    /// migrations; converts a file without incremental auto-vacuum (VACUUM).
    /// Throws platform::DatabaseError (folder failures carry SQLITE_CANTOPEN and
    /// the system's message); leaves no half-open object.
    static std::unique_ptr<ClipboardDatabase> open(const QString &directory);

    /// A private in-memory database with the same schema and none of the
    /// connection settings or the vacuum conversion.
    static std::unique_ptr<ClipboardDatabase> inMemoryForTesting();

    /// The four migrations, in order.
    static platform::DatabaseMigrator migrator();

    ~ClipboardDatabase();
    ClipboardDatabase(const ClipboardDatabase &) = delete;
    ClipboardDatabase &operator=(const ClipboardDatabase &) = delete;

    platform::DatabaseQueue &queue() const { return *m_queue; }

    /// "PRAGMA incremental_vacuum" outside a transaction: hands every free page
    /// back to the file system. Throws platform::DatabaseError.
    void reclaimFreePages();

private:
    explicit ClipboardDatabase(std::unique_ptr<platform::DatabaseQueue> queue);
    void convertToIncrementalAutoVacuum();

    std::unique_ptr<platform::DatabaseQueue> m_queue;
};

} // namespace ferrick::clipboard
