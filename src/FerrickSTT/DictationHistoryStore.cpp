/*
 * Keeps the dictation table within a number of rows and an optional age, through blocking calls
 * and background ones. record() and recordInBackground() share insertEntry(), so both change the
 * rows alike. Where age matters, cutoff() first turns the retention callback into one fixed time.
 * Background tasks carry copies of what they need, and onMainQueue() turns their result, an
 * exception or none, into an optional reason that it posts to the main queue.
 */
#include "FerrickSTT/DictationHistoryStore.h"

#include "FerrickSTT/DictationHistoryDatabase.h"
#include "FerrickSTT/DictationReplacement.h"
#include "Platform/MainQueue.h"
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include <sqlite3.h>

#include <optional>

namespace ferrick::stt {

namespace {

constexpr double secondsPerDay = 86400.0;

// The comparison is strict, so a row dated exactly at the cut-off stays.
const QString deleteOlderThan = QStringLiteral("DELETE FROM dictations WHERE created_at < ?");
const QString deleteAll = QStringLiteral("DELETE FROM dictations");

/// Stores one trimmed entry, keeps the newest `limit` and sweeps before `oldest`.
void insertEntry(platform::DatabaseConnection &db, const DictationEntry &entry, const QString &text, int limit,
                 std::optional<double> oldest)
{
    db.execute(QStringLiteral("INSERT INTO dictations (uuid, text, created_at) VALUES (?, ?, ?)"),
               {uuidString(entry.id), text, double(entry.createdAt)});
    // Ties go to the later insert: with limit 2 and ids 1, 2, 3 at times 10, 20, 20, rows 3 and 2
    // stay and 1 goes. The new row has no privilege; if its time is older than those of `limit`
    // other rows, it is removed again here.
    db.execute(QStringLiteral("DELETE FROM dictations WHERE id NOT IN (\n"
                              "    SELECT id FROM dictations ORDER BY created_at DESC, id DESC LIMIT ?\n"
                              ")"),
               {qint64(limit)});
    if (oldest)
        db.execute(deleteOlderThan, {*oldest});
}

/// Hands a background write's outcome to the main queue.
std::function<void(std::exception_ptr)> onMainQueue(platform::MainQueue &mainQueue,
                                                    DictationHistoryStore::Completion done)
{
    // The main queue is captured by reference and must still exist when the write ends. The store
    // itself is not captured.
    return [&mainQueue, done = std::move(done)](std::exception_ptr failure) {
        std::optional<QString> reason;
        if (failure)
            reason = DictationHistoryStore::describeFailure(failure);
        // The failure is already plain text here, so the exception object does not travel to the
        // main queue.
        mainQueue.post([done, reason] {
            if (done)
                done(reason);
        });
    };
}

} // namespace

DictationHistoryStore::DictationHistoryStore(DictationHistoryDatabase &database, int limit)
    : m_database(database)
    , m_limit(limit)
{
}

void DictationHistoryStore::setRetentionDays(std::function<qint64()> retentionDays)
{
    // An empty function is replaced by one returning 0, so cutoff() can call it without a check.
    m_retentionDays = retentionDays ? std::move(retentionDays) : [] { return qint64(0); };
}

// With `now` at 1000000 and 7 days, the result is 1000000 - 604800 = 395200. None is returned for
// 0 or fewer days, and callers must then skip the age sweep.
std::optional<double> DictationHistoryStore::cutoff(double now) const
{
    const qint64 days = m_retentionDays();
    if (days <= 0)
        return std::nullopt;
    // In floating point: a huge retention must not overflow into a cut-off
    // in the future, which would erase every row.
    return now - double(days) * secondsPerDay;
}

void DictationHistoryStore::record(const DictationEntry &entry)
{
    // Trimming comes before the empty test, so a text of nothing but white space leaves the table
    // untouched.
    const QString text = entry.text.trimmed();
    if (text.isEmpty())
        return;
    // The retention is read here, on the caller's thread, not inside the write.
    const auto oldest = cutoff(entry.createdAt);
    // References are enough because write() returns only after the transaction has ended; the
    // background variant has to copy.
    m_database.queue().write([&](platform::DatabaseConnection &db) { insertEntry(db, entry, text, m_limit, oldest); });
}

void DictationHistoryStore::recordInBackground(const DictationEntry &entry, platform::MainQueue &mainQueue,
                                               Completion done)
{
    const QString text = entry.text.trimmed();
    if (text.isEmpty()) {
        // Having nothing to store counts as success. The callback still goes through the queue, so
        // callers get it the same way as after a real write.
        mainQueue.post([done] {
            if (done)
                done(std::nullopt);
        });
        return;
    }
    const auto oldest = cutoff(entry.createdAt);
    // The limit is copied rather than reached through `this`, because the store may be gone when
    // the task runs.
    m_database.queue().writeInBackground(
        [entry, text, limit = m_limit, oldest](platform::DatabaseConnection &db) {
            insertEntry(db, entry, text, limit, oldest);
        },
        onMainQueue(mainQueue, std::move(done)));
}

void DictationHistoryStore::clearInBackground(platform::MainQueue &mainQueue, Completion done)
{
    m_database.queue().writeInBackground([](platform::DatabaseConnection &db) { db.execute(deleteAll); },
                                         onMainQueue(mainQueue, std::move(done)));
}

void DictationHistoryStore::sweepInBackground(double now, platform::MainQueue &mainQueue, Completion done)
{
    // The cut-off is fixed now, so a retention changed while the task waits does not affect this
    // sweep.
    const auto oldest = cutoff(now);
    if (!oldest) {
        mainQueue.post([done = std::move(done)] {
            if (done)
                done(std::nullopt);
        });
        return;
    }
    m_database.queue().writeInBackground(
        [oldest = *oldest](platform::DatabaseConnection &db) { db.execute(deleteOlderThan, {oldest}); },
        onMainQueue(mainQueue, std::move(done)));
}

QString DictationHistoryStore::describeFailure(const std::exception &error)
{
    if (const auto *database = dynamic_cast<const platform::DatabaseError *>(&error)) {
        // These cases expect primary SQLite result codes; any other value falls through to the
        // database's own message.
        switch (database->code()) {
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return QStringLiteral("the history file is read-only");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("another program holds the history file");
        case SQLITE_FULL:
            return QStringLiteral("the disk is full");
        default:
            return database->message();
        }
    }
    return QString::fromUtf8(error.what());
}

// Rethrowing is how the type behind the pointer is recovered. The pointer must not be null, which
// onMainQueue() checks before calling.
QString DictationHistoryStore::describeFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeFailure(e);
    } catch (...) {
        return QStringLiteral("an unknown failure");
    }
}

std::vector<DictationEntry> DictationHistoryStore::recent() const
{
    return m_database.queue().read([](platform::DatabaseConnection &db) {
        std::vector<DictationEntry> entries;
        for (const auto &row : db.query(QStringLiteral("SELECT uuid, text, created_at FROM dictations\n"
                                                       "ORDER BY created_at DESC, id DESC"))) {
            // The replacement for an unreadable id is not written back, so it differs from one
            // call to the next.
            entries.push_back({parseUuid(row.text(QStringLiteral("uuid"))).value_or(QUuid::createUuid()),
                               row.text(QStringLiteral("text")), row.real(QStringLiteral("created_at"))});
        }
        return entries;
    });
}

qint64 DictationHistoryStore::count() const
{
    return m_database.queue().read([](platform::DatabaseConnection &db) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM dictations")).toInteger().value_or(0);
    });
}

void DictationHistoryStore::remove(const QUuid &id)
{
    m_database.queue().write([&](platform::DatabaseConnection &db) {
        // The column is compared as text, so the id must go through the same uuidString() as in
        // the insert. An id that is not stored deletes nothing and is no error.
        db.execute(QStringLiteral("DELETE FROM dictations WHERE uuid = ?"), {uuidString(id)});
    });
}

void DictationHistoryStore::clear()
{
    m_database.queue().write([](platform::DatabaseConnection &db) { db.execute(deleteAll); });
}

// Applies the age limit alone; the row limit is enforced when an entry is inserted.
void DictationHistoryStore::sweep(double now)
{
    const auto oldest = cutoff(now);
    if (!oldest)
        return;
    m_database.queue().write([&](platform::DatabaseConnection &db) { db.execute(deleteOlderThan, {*oldest}); });
}

} // namespace ferrick::stt
