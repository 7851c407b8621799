#pragma once

#include "Platform/database/DatabaseConnection.h"

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ferrick::platform {

class SerialQueue;

/// How a DatabaseQueue opens its connection.
struct DatabaseConfiguration {
    /// Names the queue's worker thread ("db.<label>"); defaults to the file name.
    QString label;
    /// Runs on the connection right after it is opened, before anything else
    /// (PRAGMAs that must precede the first table, for instance). A throw fails the open.
    std::function<void(DatabaseConnection &)> prepareDatabase;
    /// How long a statement waits for another process's lock before failing with SQLITE_BUSY.
    int busyTimeoutMs = 5000;
};

/// One SQLite connection behind its own serial queue: every block runs on the
/// queue's worker thread, one at a time, in submission order, while the calling
/// thread waits for it. Safe to use from any number of threads.
///
/// A block that calls back into the same queue (from inside read/write) runs
/// inline on the worker instead of deadlocking; a nested write becomes a
/// savepoint inside the outer transaction.
///
/// Exceptions thrown by a block (DatabaseError or the caller's own) reach the
/// caller unchanged, after any transaction has been rolled back.
class DatabaseQueue
{
public:
    /// Opens (creating when missing) the database file at `path`. A new file is
    /// created with mode 0600 whatever the umask. A symbolic link, folder or
    /// pipe at `path` is refused and left as it is (SQLITE_CANTOPEN). Throws
    /// DatabaseError.
    static std::unique_ptr<DatabaseQueue> open(const QString &path, DatabaseConfiguration configuration = {});
    /// A private, throw-away in-memory database (tests). Throws DatabaseError.
    static std::unique_ptr<DatabaseQueue> openInMemory(DatabaseConfiguration configuration = {});

    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue &) = delete;
    DatabaseQueue &operator=(const DatabaseQueue &) = delete;

    /// The database file's path; empty for an in-memory database.
    const QString &path() const { return m_path; }

    /// Runs `block` with the connection in read-only mode (a write inside it
    /// fails with SQLITE_READONLY) and returns its result.
    template<typename F>
    std::invoke_result_t<F &, DatabaseConnection &> read(F &&block)
    {
        return perform(Access::Read, std::forward<F>(block));
    }

    /// Runs `block` inside one transaction (BEGIN IMMEDIATE … COMMIT) and returns
    /// its result. When the block throws, or the commit fails, the transaction is
    /// rolled back and the exception rethrown: the database is as before the call.
    template<typename F>
    std::invoke_result_t<F &, DatabaseConnection &> write(F &&block)
    {
        return perform(Access::Write, std::forward<F>(block));
    }

    /// As write(), without waiting: `block` runs in its own transaction on the
    /// queue's worker after everything submitted before it, then `done` runs
    /// there too with the exception the write ended with (null on success).
    /// Blocks still queued when the queue is destroyed run first. A block that
    /// must reach the main thread hands `done`'s answer over itself.
    /// `busyTimeoutMs`, when given, replaces the configured wait for another
    /// process's lock for this block alone: work that would rather fail soon
    /// and be tried again than hold the queue for the whole wait.
    void writeInBackground(std::function<void(DatabaseConnection &)> block,
                           std::function<void(std::exception_ptr failure)> done,
                           std::optional<int> busyTimeoutMs = std::nullopt);

    /// As read(), without waiting, in the way of writeInBackground().
    void readInBackground(std::function<void(DatabaseConnection &)> block,
                          std::function<void(std::exception_ptr failure)> done,
                          std::optional<int> busyTimeoutMs = std::nullopt);

    /// Asks for the file to be opened anew before the next block starts (from
    /// any thread, without waiting): a connection that found the file
    /// read-only or damaged keeps failing after the file was made writable or
    /// put right. When the new open fails, the old connection stays. Nothing
    /// for an in-memory database.
    void requestReopen() { m_reopenRequested.store(true); }

    /// Runs `block` outside any transaction, for statements that cannot run in
    /// one (VACUUM, some PRAGMAs).
    template<typename F>
    std::invoke_result_t<F &, DatabaseConnection &> writeWithoutTransaction(F &&block)
    {
        return perform(Access::Plain, std::forward<F>(block));
    }

private:
    enum class Access { Read, Write, Plain };

    DatabaseQueue(QString path, std::unique_ptr<DatabaseConnection> connection, const QString &label, int busyTimeoutMs);

    template<typename F>
    std::invoke_result_t<F &, DatabaseConnection &> perform(Access access, F &&block)
    {
        using Result = std::invoke_result_t<F &, DatabaseConnection &>;
        if constexpr (std::is_void_v<Result>) {
            run(access, [&block](DatabaseConnection &connection) { block(connection); });
        } else {
            std::optional<Result> result;
            run(access, [&block, &result](DatabaseConnection &connection) { result.emplace(block(connection)); });
            return std::move(*result);
        }
    }

    void run(Access access, const std::function<void(DatabaseConnection &)> &block);
    /// On the worker, outside any block: opens the file anew when asked to.
    void reopenIfAsked();
    void runOnWorker(Access access, const std::function<void(DatabaseConnection &)> &block);
    void inBackground(Access access, std::function<void(DatabaseConnection &)> block,
                      std::function<void(std::exception_ptr failure)> done, std::optional<int> busyTimeoutMs);

    QString m_path;
    std::unique_ptr<DatabaseConnection> m_connection; // closed after the queue has drained
    std::unique_ptr<SerialQueue> m_queue;
    int m_savepointDepth = 0; // touched on the worker only
    int m_readDepth = 0;      // touched on the worker only
    int m_busyTimeoutMs;      // the configured wait for another process's lock
    std::function<void(DatabaseConnection &)> m_prepare; // run on every connection opened
    std::atomic<bool> m_reopenRequested{false};
};

} // namespace ferrick::platform
