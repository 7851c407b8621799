#include "Platform/database/DatabaseQueue.h"

#include "Platform/SerialQueue.h"
#include "Platform/database/DatabaseError.h"
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
#include "Platform/database/MainThreadDatabaseUse.h"
#endif
#include "Platform/posix/RegularFile.h"

#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::platform {

namespace {

// Creates the file with mode 0600 before SQLite sees it, so that it is never
// readable by others, not even for a moment and not under a lax umask.
// An existing file is left as it is.
void createPrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return;
        throw DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                            QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The umask may have removed bits from the mode asked for; set it exactly.
    const bool modeSet = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!modeSet)
        throw DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                            QStringLiteral("cannot set the mode of %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(savedErrno))));
}

QString threadName(const DatabaseConfiguration &configuration, const QString &path)
{
    if (!configuration.label.isEmpty())
        return QStringLiteral("db.") + configuration.label;
    return path.isEmpty() ? QStringLiteral("db.memory") : QStringLiteral("db.") + QFileInfo(path).fileName();
}

} // namespace

// Connections open without SQLite's own per-connection lock (OPEN_NOMUTEX):
// the queue already runs one block at a time, and the lock was taken and
// released on every column of every row read.
std::unique_ptr<DatabaseQueue> DatabaseQueue::open(const QString &path, DatabaseConfiguration configuration)
{
    // The data folder's one rule for its files (shared with the snapshot
    // writer): a regular file or nothing, never a symbolic link, whose target
    // could be any file of the user's.
    QString refusal;
    const RegularFile::Status existing = RegularFile::inspect(path, &refusal);
    if (existing != RegularFile::Status::Ok && existing != RegularFile::Status::Missing)
        throw DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                            QStringLiteral("cannot open the database: %1; it was left as it is").arg(refusal));
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
    MainThreadDatabaseUse::noteOnWatchedThread(MainThreadDatabaseUse::Kind::Open, path);
#endif
    createPrivateFile(path);
    std::unique_ptr<DatabaseConnection> connection;
    try {
        auto database = std::make_unique<SQLite::Database>(QFile::encodeName(path).toStdString(),
                                                           SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX,
                                                           configuration.busyTimeoutMs);
        sqlite3_extended_result_codes(database->getHandle(), 1);
        connection.reset(new DatabaseConnection(std::move(database)));
    } catch (const SQLite::Exception &e) {
        throw DatabaseError(e.getErrorCode(), e.getExtendedErrorCode(), QString::fromUtf8(e.what()));
    }
    if (configuration.prepareDatabase)
        configuration.prepareDatabase(*connection);
    std::unique_ptr<DatabaseQueue> queue(
        new DatabaseQueue(path, std::move(connection), threadName(configuration, path), configuration.busyTimeoutMs));
    queue->m_prepare = std::move(configuration.prepareDatabase);
    return queue;
}

std::unique_ptr<DatabaseQueue> DatabaseQueue::openInMemory(DatabaseConfiguration configuration)
{
    std::unique_ptr<DatabaseConnection> connection;
    try {
        auto database = std::make_unique<SQLite::Database>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX | SQLite::OPEN_MEMORY,
                                                           configuration.busyTimeoutMs);
        sqlite3_extended_result_codes(database->getHandle(), 1);
        connection.reset(new DatabaseConnection(std::move(database)));
    } catch (const SQLite::Exception &e) {
        throw DatabaseError(e.getErrorCode(), e.getExtendedErrorCode(), QString::fromUtf8(e.what()));
    }
    if (configuration.prepareDatabase)
        configuration.prepareDatabase(*connection);
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(QString(), std::move(connection),
                                                            threadName(configuration, QString()), configuration.busyTimeoutMs));
}

DatabaseQueue::DatabaseQueue(QString path, std::unique_ptr<DatabaseConnection> connection, const QString &label,
                             int busyTimeoutMs)
    : m_path(std::move(path))
    , m_connection(std::move(connection))
    , m_queue(std::make_unique<SerialQueue>(label))
    , m_busyTimeoutMs(busyTimeoutMs)
{
}

DatabaseQueue::~DatabaseQueue()
{
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
    MainThreadDatabaseUse::noteOnWatchedThread(MainThreadDatabaseUse::Kind::Close, m_path);
#endif
    // Drain and join the worker before the connection closes.
    m_queue.reset();
}

void DatabaseQueue::reopenIfAsked()
{
    if (m_path.isEmpty() || !m_reopenRequested.exchange(false) || m_connection->isInTransaction())
        return;
    // The same rule as the first open: a regular file, never through a link;
    // a file that is gone is not created empty in its place.
    if (RegularFile::inspect(m_path) != RegularFile::Status::Ok)
        return;
    try {
        auto database = std::make_unique<SQLite::Database>(QFile::encodeName(m_path).toStdString(),
                                                           SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, m_busyTimeoutMs);
        sqlite3_extended_result_codes(database->getHandle(), 1);
        std::unique_ptr<DatabaseConnection> connection(new DatabaseConnection(std::move(database)));
        if (m_prepare)
            m_prepare(*connection);
        m_connection = std::move(connection);
    } catch (...) {
        // The old connection stays; the next block reports what still fails.
    }
}

void DatabaseQueue::run(Access access, const std::function<void(DatabaseConnection &)> &block)
{
    if (m_queue->isCurrent()) {
        runOnWorker(access, block);
        return;
    }
    std::exception_ptr failure;
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
    // A test build records the statements a watched thread waits for.
    const bool watched = MainThreadDatabaseUse::isWatchedThread();
    QStringList statements;
#endif
    m_queue->sync([&] {
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
        const MainThreadDatabaseUse::Collecting collecting(watched ? &statements : nullptr);
#endif
        reopenIfAsked();
        try {
            runOnWorker(access, block);
        } catch (...) {
            failure = std::current_exception();
        }
    });
#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH
    if (watched)
        MainThreadDatabaseUse::noteWait(m_path, statements);
#endif
    if (failure)
        std::rethrow_exception(failure);
}

void DatabaseQueue::writeInBackground(std::function<void(DatabaseConnection &)> block,
                                      std::function<void(std::exception_ptr failure)> done, std::optional<int> busyTimeoutMs)
{
    inBackground(Access::Write, std::move(block), std::move(done), busyTimeoutMs);
}

void DatabaseQueue::readInBackground(std::function<void(DatabaseConnection &)> block,
                                     std::function<void(std::exception_ptr failure)> done, std::optional<int> busyTimeoutMs)
{
    inBackground(Access::Read, std::move(block), std::move(done), busyTimeoutMs);
}

void DatabaseQueue::inBackground(Access access, std::function<void(DatabaseConnection &)> block,
                                 std::function<void(std::exception_ptr failure)> done, std::optional<int> busyTimeoutMs)
{
    m_queue->async([this, access, block = std::move(block), done = std::move(done), busyTimeoutMs] {
        reopenIfAsked();
        std::exception_ptr failure;
        // The block's own wait for a lock, set before its transaction begins
        // and put back whatever it ends with.
        if (busyTimeoutMs)
            m_connection->setBusyTimeout(*busyTimeoutMs);
        try {
            runOnWorker(access, block);
        } catch (...) {
            failure = std::current_exception();
        }
        if (busyTimeoutMs)
            m_connection->setBusyTimeout(m_busyTimeoutMs);
        if (done)
            done(failure);
    });
}

void DatabaseQueue::runOnWorker(Access access, const std::function<void(DatabaseConnection &)> &block)
{
    DatabaseConnection &connection = *m_connection;
    // The statements around each block run through the connection's prepared
    // statements, so that a read or write does not parse them anew every time.
    switch (access) {
    case Access::Plain:
        block(connection);
        return;

    case Access::Read: {
        // Only the outermost read switches the connection to read-only; a read
        // nested in a write sees (and must not disturb) the open transaction.
        const bool outermost = m_readDepth == 0 && !connection.isInTransaction();
        if (!outermost) {
            block(connection);
            return;
        }
        connection.execute(QStringLiteral("PRAGMA query_only = ON"));
        ++m_readDepth;
        try {
            block(connection);
        } catch (...) {
            --m_readDepth;
            connection.execute(QStringLiteral("PRAGMA query_only = OFF"));
            throw;
        }
        --m_readDepth;
        connection.execute(QStringLiteral("PRAGMA query_only = OFF"));
        return;
    }

    case Access::Write:
        if (!connection.isInTransaction()) {
            connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
            try {
                block(connection);
                connection.execute(QStringLiteral("COMMIT"));
            } catch (...) {
                // SQLite may already have rolled back on its own (after a full
                // disk or an interrupted statement); roll back only what is open.
                if (connection.isInTransaction()) {
                    try {
                        connection.executeScript(QStringLiteral("ROLLBACK"));
                    } catch (const DatabaseError &) {
                    }
                }
                throw;
            }
            return;
        }
        {
            const QString name = QStringLiteral("nested_%1").arg(++m_savepointDepth);
            try {
                connection.executeScript(QStringLiteral("SAVEPOINT ") + name);
                block(connection);
                connection.executeScript(QStringLiteral("RELEASE ") + name);
            } catch (...) {
                --m_savepointDepth;
                if (connection.isInTransaction()) {
                    try {
                        connection.executeScript(QStringLiteral("ROLLBACK TO ") + name);
                        connection.executeScript(QStringLiteral("RELEASE ") + name);
                    } catch (const DatabaseError &) {
                    }
                }
                throw;
            }
            --m_savepointDepth;
        }
        return;
    }
}

} // namespace ferrick::platform
