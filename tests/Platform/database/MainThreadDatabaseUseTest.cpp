// What the test build's database layer reports of a watched thread: a
// database it opens or closes, a statement it runs, and a block it waits for
// on a queue (with the block's own statements, never the queue's transaction
// or read-only switch); nothing for work handed over without waiting, and
// nothing from another thread.
#include "Platform/database/DatabaseQueue.h"
#include "Platform/database/MainThreadDatabaseUse.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace ferrick::platform;

namespace {

#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH

namespace hook = MainThreadDatabaseUse;

// One report from the watch. The defaulted comparison lets a test compare a whole sequence, order
// included.
struct Seen {
    hook::Kind kind;
    QString database;
    QString sql;
    bool operator==(const Seen &) const = default;
};

// GoogleTest finds this by argument lookup when it prints a failed comparison, so it must stay in
// the same namespace as Seen.
void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << int(seen.kind) << ' ' << seen.database.toStdString() << ' ' << seen.sql.toStdString();
}

class MainThreadDatabaseUseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("t.db"));
    }
    // The callback holds a pointer to the fixture, so the watch must end before the fixture does,
    // even when a test stops early.
    void TearDown() override { hook::stopWatching(); }

    // Watches the calling thread only. Tests call it themselves, because whether it comes before
    // or after the open decides whether the open is reported.
    void watch()
    {
        hook::watchThisThread([this](hook::Kind kind, const QString &database, const QString &sql) {
            seen.push_back({kind, database, sql});
        });
    }

    QTemporaryDir folder;
    QString path;
    std::vector<Seen> seen;
};

TEST_F(MainThreadDatabaseUseTest, RecordsWhatTheWatchedThreadDoesAndWaitsFor)
{
    watch();
    DatabaseConfiguration configuration;
    // Statements run while the database is being prepared count too, and are expected right after
    // the open.
    configuration.prepareDatabase = [](DatabaseConnection &db) { db.executeScript(QStringLiteral("PRAGMA journal_mode = WAL")); };
    auto queue = DatabaseQueue::open(path, configuration);
    queue->write([](DatabaseConnection &db) {
        db.executeScript(QStringLiteral("CREATE TABLE t (a)"));
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
    });
    queue->read([](DatabaseConnection &db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")); });
    // A block without statements still makes the thread wait, and is expected as a statement with
    // empty text.
    queue->read([](DatabaseConnection &) {});
    queue.reset();
    // The INSERT ran twice in one block but is expected once. The transaction around the block is
    // absent, as are the switches to and from read-only.
    const std::vector<Seen> expected{
        {hook::Kind::Open, path, {}},
        {hook::Kind::Statement, path, QStringLiteral("PRAGMA journal_mode = WAL")},
        {hook::Kind::Statement, path, QStringLiteral("CREATE TABLE t (a)")},
        {hook::Kind::Statement, path, QStringLiteral("INSERT INTO t VALUES (1)")},
        {hook::Kind::Statement, path, QStringLiteral("SELECT COUNT(*) FROM t")},
        {hook::Kind::Statement, path, {}},
        {hook::Kind::Close, path, {}},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(MainThreadDatabaseUseTest, WorkHandedOverOrDoneElsewhereIsNotRecorded)
{
    // Opened before the watch begins, so the open itself leaves no report.
    auto queue = DatabaseQueue::open(path);
    watch();
    std::promise<void> written;
    queue->writeInBackground([](DatabaseConnection &db) { db.executeScript(QStringLiteral("CREATE TABLE t (a)")); },
                             [&written](std::exception_ptr) { written.set_value(); });
    // Waits on the promise and not on the queue, since a waiting call from this thread would
    // itself be recorded.
    written.get_future().wait();
    std::thread elsewhere([&queue] {
        EXPECT_FALSE(hook::isWatchedThread());
        queue->write([](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t VALUES (2)")); });
    });
    elsewhere.join();
    EXPECT_TRUE(hook::isWatchedThread());
    EXPECT_TRUE(seen.empty());

    hook::stopWatching();
    EXPECT_FALSE(hook::isWatchedThread());
    // Waiting and closing on this thread were reported in the test above; after the watch has
    // ended they must leave no trace.
    queue->read([](DatabaseConnection &db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")); });
    queue.reset();
    EXPECT_TRUE(seen.empty());
}

TEST(MainThreadDatabaseUseFraming, TellsTheQueuesOwnStatements)
{
    for (const char *sql : {"PRAGMA query_only = ON", "PRAGMA query_only = OFF", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK",
                            "ROLLBACK TO nested_2", "SAVEPOINT nested_1", "RELEASE nested_1"})
        EXPECT_TRUE(hook::isQueueFraming(QString::fromLatin1(sql))) << sql;
    // Near misses: a savepoint name the queue does not use, a bare BEGIN, and a word that merely
    // starts with COMMIT. Matching by prefix alone would wrongly accept some of these.
    for (const char *sql : {"PRAGMA user_version", "SELECT 1", "RELEASE mine", "BEGIN", "COMMITTED"})
        EXPECT_FALSE(hook::isQueueFraming(QString::fromLatin1(sql))) << sql;
}

#else

// Keeps the suite visible as skipped in a build without the watch, instead of letting it vanish
// from the results.
TEST(MainThreadDatabaseUseTest, AbsentFromThisBuild)
{
    GTEST_SKIP() << "only a build with test channels records the main thread's database work";
}

#endif

} // namespace
