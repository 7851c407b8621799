#pragma once

#include <QString>

#include <exception>
#include <memory>

namespace ferrick::platform {
class DatabaseMigrator;
class DatabaseQueue;
class DefaultsStore;
} // namespace ferrick::platform

namespace ferrick::notes {

/// The notes database, "notes.db" in the data folder: its nine named
/// migrations, run every time it opens, and the one serial queue every
/// statement of the notes store runs through. Foreign keys are enforced on
/// the connection (the cascades and SET NULL rules need them); each migration
/// checks them when it commits.
class NotesDatabase
{
public:
    static QString fileName() { return QStringLiteral("notes.db"); }

    /// Opens (creating when missing) notes.db in the application data folder
    /// and migrates it. Throws what core::AppDataDirectory::base() throws, and as open().
    static std::unique_ptr<NotesDatabase> production(const platform::DefaultsStore &defaults);
    /// Opens notes.db in `directory` (created 0700 when missing; the file
    /// 0600; a symbolic link or folder at its path is refused) and migrates it.
    /// Throws platform::DatabaseError; migrations that completed before a
    /// failing one stay applied.
    static std::unique_ptr<NotesDatabase> open(const QString &directory);
    /// The same schema in a private in-memory database.
    static std::unique_ptr<NotesDatabase> inMemoryForTesting();
    /// The nine migrations, in order; with `last`, only those up to it (an
    /// older version's schema).
    static platform::DatabaseMigrator migrator(const QString &last = {});

    /// Why notes.db refused a read or write, for the person: "the notes
    /// database is read-only", "… is damaged", "the disk is full" …
    static QString describeFailure(const std::exception_ptr &failure);
    /// Whether notes.db itself refused (read-only, damaged, unreachable …),
    /// not another program's lock nor a rule of the notes: worth opening the
    /// file anew before the next try.
    static bool isFileProblem(const std::exception_ptr &failure);

    ~NotesDatabase();
    NotesDatabase(const NotesDatabase &) = delete;
    NotesDatabase &operator=(const NotesDatabase &) = delete;

    platform::DatabaseQueue &queue() const { return *m_queue; }

private:
    explicit NotesDatabase(std::unique_ptr<platform::DatabaseQueue> queue);

    std::unique_ptr<platform::DatabaseQueue> m_queue;
};

} // namespace ferrick::notes
