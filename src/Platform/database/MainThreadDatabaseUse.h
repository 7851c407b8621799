#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3;

namespace ferrick::platform {

/// A test build's look at the database work one thread does or waits for
/// (the main thread, once the program has started). The database layer
/// reports to it only in a build made with ONDREL_MAIN_THREAD_DATABASE_WATCH
/// (the test-channel build); elsewhere the calls below are never made, and
/// watchThisThread arms nothing that is ever asked.
///
/// What counts: a database opened or closed on the thread, a statement
/// prepared or run on it, and a block it waits for on a database's queue
/// (read, write: recorded with the statements the block ran, less the
/// queue's own transaction and read-only statements). Work handed to a queue
/// without waiting (readInBackground, writeInBackground) does not count.
namespace MainThreadDatabaseUse {

enum class Kind { Open, Statement, Close };

/// Called on the watched thread for each use: the database file's path
/// (empty for an in-memory one) and, for a statement, its text (empty for a
/// wait whose block ran none of its own).
using Sink = std::function<void(Kind kind, const QString &databasePath, const QString &sql)>;

/// From now on the calling thread's uses go to `sink`, on that thread.
void watchThisThread(Sink sink);
/// Nothing is recorded from now on. Called on the watched thread.
void stopWatching();

/// True on the watched thread: one atomic load and a thread id compare.
bool isWatchedThread();
/// A statement about to be prepared or run on this thread: recorded when the
/// thread is watched, or kept for the watched thread while this thread runs
/// a block that one waits for (Collecting).
void noteStatement(sqlite3 *database, const QString &sql);
/// The watched thread opened or closed `databasePath`.
void noteOnWatchedThread(Kind kind, const QString &databasePath);
/// The watched thread waited for a block on `databasePath`'s queue that ran `statements`.
void noteWait(const QString &databasePath, const QStringList &statements);

/// While it lives, statements noted on this thread (a queue's worker running
/// a block the watched thread waits for) go to `statements`; null: no change.
class Collecting
{
public:
    explicit Collecting(QStringList *statements);
    ~Collecting();
    Collecting(const Collecting &) = delete;
    Collecting &operator=(const Collecting &) = delete;

private:
    QStringList *m_previous;
    bool m_set;
};

/// True for the statements a database queue runs around every block (its
/// transaction, savepoints, read-only switch): they say nothing of the caller.
bool isQueueFraming(const QString &sql);

} // namespace MainThreadDatabaseUse

} // namespace ferrick::platform
