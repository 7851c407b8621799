/*
 * Reports the database work of one watched thread to a callback, by two paths. Statements that
 * thread runs itself are reported at once; those a queue's worker runs while it waits are gathered
 * in a list through Collecting and reported by noteWait afterwards. The callback has no lock, so
 * arming, reporting and stopping all belong on the watched thread.
 */
#include "Platform/database/MainThreadDatabaseUse.h"

#include <sqlite3.h>

#include <atomic>

#include <pthread.h>

namespace ferrick::platform::MainThreadDatabaseUse {

namespace {

/// The watched thread, 0 when none. pthread_t is an integer on this system.
std::atomic<pthread_t> watchedThread{0};
/// Touched on the watched thread only.
Sink &sink()
{
    static Sink instance;
    return instance;
}
thread_local QStringList *collected = nullptr;

void report(Kind kind, const QString &path, const QString &sql)
{
    if (sink())
        sink()(kind, path, sql);
}

} // namespace

void watchThisThread(Sink newSink)
{
    sink() = std::move(newSink);
    watchedThread.store(pthread_self());
}

void stopWatching()
{
    watchedThread.store(0);
    sink() = nullptr;
}

bool isWatchedThread()
{
    // Relaxed order is enough: a thread sees its own earlier store, and the sink is used on that
    // thread alone.
    const pthread_t watched = watchedThread.load(std::memory_order_relaxed);
    return watched != 0 && pthread_equal(watched, pthread_self());
}

void noteStatement(sqlite3 *database, const QString &sql)
{
    // Gathering comes before the watched test because the worker is not the watched thread.
    // Framing statements are kept here and dropped later in noteWait.
    if (collected) {
        collected->append(sql);
        return;
    }
    if (!isWatchedThread() || isQueueFraming(sql))
        return;
    const char *path = sqlite3_db_filename(database, "main");
    report(Kind::Statement, QString::fromLocal8Bit(path ? path : ""), sql);
}

void noteOnWatchedThread(Kind kind, const QString &databasePath)
{
    if (isWatchedThread())
        report(kind, databasePath, QString());
}

void noteWait(const QString &databasePath, const QStringList &statements)
{
    if (!isWatchedThread())
        return;
    QStringList own;
    for (const QString &sql : statements)
        if (!isQueueFraming(sql) && !own.contains(sql))
            own.append(sql);
    // The wait itself counts, so a block with no statements of its own still yields one report,
    // with empty text.
    if (own.isEmpty())
        report(Kind::Statement, databasePath, QString());
    for (const QString &sql : own)
        report(Kind::Statement, databasePath, sql);
}

Collecting::Collecting(QStringList *statements)
    : m_previous(collected)
    , m_set(statements != nullptr)
{
    if (m_set)
        collected = statements;
}

Collecting::~Collecting()
{
    if (m_set)
        collected = m_previous;
}

bool isQueueFraming(const QString &sql)
{
    // As DatabaseQueue writes them.
    static const QLatin1String whole[] = {
        QLatin1String("PRAGMA query_only = ON"), QLatin1String("PRAGMA query_only = OFF"),
        QLatin1String("BEGIN IMMEDIATE"), QLatin1String("COMMIT"), QLatin1String("ROLLBACK"),
    };
    // A depth number follows, as in nested_1 or nested_2, so only the start is compared.
    static const QLatin1String named[] = {
        QLatin1String("SAVEPOINT nested_"), QLatin1String("RELEASE nested_"), QLatin1String("ROLLBACK TO nested_"),
    };
    for (const QLatin1String &statement : whole)
        if (sql == statement)
            return true;
    for (const QLatin1String &start : named)
        if (sql.startsWith(start))
            return true;
    return false;
}

} // namespace ferrick::platform::MainThreadDatabaseUse
