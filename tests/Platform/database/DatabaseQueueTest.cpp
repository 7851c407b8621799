/*
 * Exercises the database queue: transactions and nesting, background work, value binding and
 * reading, concurrency, file creation and lock waits. Work is handed to the queue as blocks that
 * receive a connection, and errors come back either as exceptions from the waiting calls or as an
 * exception pointer given to a completion. Most tests share a fixture with a fresh in-memory table
 * and check the outcome through a later read on the same queue, which also shows that the
 * connection survived the failure. The file tests use temporary folders, because permissions, file
 * kinds and locks between connections need a real file.
 */
#include "Platform/database/DatabaseError.h"
#include "Platform/database/DatabaseQueue.h"

#include "Platform/NamedPipeSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <future>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace ferrick::platform;
using namespace ferrick::platform::testsupport;

namespace {

// Gives each test its own database. The UNIQUE name column is there so that inserting the same
// name twice provokes a constraint failure.
class DatabaseQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::openInMemory();
        queue->write([](DatabaseConnection &db) {
            db.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, data BLOB)"));
        });
    }

    // Returns -1 when the count is not an integer, so that case cannot pass for an empty table.
    qint64 rowCount()
    {
        return queue->read([](DatabaseConnection &db) {
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInteger().value_or(-1);
        });
    }

    std::unique_ptr<DatabaseQueue> queue;
};

// Every case first inserts "a" successfully and then fails in its own way, so a count of 0 means
// the earlier insert was undone. The constraint case fails because it inserts "a" a second time in
// the same transaction.
TEST_F(DatabaseQueueTest, WriteRollsBackWhenTheBlockThrows)
{
    struct Row {
        const char *name;
        std::function<void(DatabaseConnection &)> failAfterInsert;
    };
    const std::vector<Row> table = {
        {"caller exception", [](DatabaseConnection &) { throw std::runtime_error("caller"); }},
        {"constraint failure",
         [](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("a")}); }},
        {"syntax error", [](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)")); }},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_ANY_THROW(queue->write([&](DatabaseConnection &db) {
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("a")});
            row.failAfterInsert(db);
        }));
        EXPECT_EQ(rowCount(), 0);
        // The connection is usable afterwards: no transaction was left open.
        EXPECT_FALSE(queue->read([](DatabaseConnection &db) { return db.isInTransaction(); }));
    }
}

// A background write runs in order with the waiting calls and reports its own
// failure (rolled back) to its completion, never to the caller.
TEST_F(DatabaseQueueTest, BackgroundWriteReportsItsOutcomeOnTheWorker)
{
    // Filled by the completions without a lock. That works because rowCount below waits its turn
    // behind both writes, and the vector is read only after it returns.
    std::vector<std::exception_ptr> outcomes;
    const auto done = [&](std::exception_ptr failure) { outcomes.push_back(failure); };
    queue->writeInBackground(
        [](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("a")}); },
        done);
    queue->writeInBackground(
        [](DatabaseConnection &db) {
            // This insert succeeds by itself, but the next one repeats the "a" of the first
            // background write. The whole block is rolled back, which is why the count is 1 and
            // not 2.
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("b")});
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("a")});
        },
        done);
    // A waiting call queued after both sees both ended.
    EXPECT_EQ(rowCount(), 1);
    ASSERT_EQ(outcomes.size(), 2u);
    // A null exception pointer means the write succeeded.
    EXPECT_FALSE(outcomes[0]);
    ASSERT_TRUE(outcomes[1]);
    try {
        std::rethrow_exception(outcomes[1]);
    } catch (const DatabaseError &error) {
        EXPECT_EQ(error.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
    }
}

// The inner exception is caught by EXPECT_THROW inside the outer block, so the outer write ends
// normally and commits. Only the row "outer" remains, both for the nested read and for the count
// afterwards.
TEST_F(DatabaseQueueTest, NestedWriteIsASavepointInsideTheOuterTransaction)
{
    queue->write([&](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("outer")});
        EXPECT_THROW(queue->write([](DatabaseConnection &inner) {
            inner.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("inner")});
            throw std::runtime_error("undo inner only");
        }),
                     std::runtime_error);
        // A read from inside the block runs inline instead of waiting for itself.
        EXPECT_EQ(queue->read([](DatabaseConnection &inner) { return inner.query(QStringLiteral("SELECT name FROM t")).size(); }), 1u);
    });
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(DatabaseQueueTest, ReadRefusesToWrite)
{
    try {
        queue->read([](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')")); });
        FAIL() << "a write inside read() succeeded";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_READONLY);
    }
    // The same insert now succeeds, so the refusal belonged to the read block and did not stick to
    // the connection.
    queue->write([](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('x')")); });
    EXPECT_EQ(rowCount(), 1);
}

TEST_F(DatabaseQueueTest, ErrorsCarryTheExtendedCodeAndMessage)
{
    queue->write([](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("dup")}); });
    try {
        queue->write([](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("dup")}); });
        FAIL() << "duplicate accepted";
    } catch (const DatabaseError &e) {
        // SQLite keeps the primary code in the low byte of the extended one:
        // SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 255 = 19, which is SQLITE_CONSTRAINT.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.extendedCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_TRUE(e.message().contains(QStringLiteral("UNIQUE constraint failed: t.name"))) << e.message().toStdString();
    }
}

TEST_F(DatabaseQueueTest, ArgumentsAreBoundByPositionWithTheirTypes)
{
    struct Row {
        const char *name;
        DatabaseValue value;
        const char *sqliteType;
    };
    // Only a default value and an absent optional may become NULL; a null QString or QByteArray
    // has to arrive as empty text or an empty blob. The blob with a NUL passes its length of 3,
    // since the constructor would otherwise stop at the NUL.
    const std::vector<Row> table = {
        {"null", DatabaseValue(), "null"},
        {"absent optional", DatabaseValue(std::optional<QString>()), "null"},
        {"bool true", DatabaseValue(true), "integer"},
        {"largest integer", DatabaseValue(std::numeric_limits<qint64>::max()), "integer"},
        {"real", DatabaseValue(1.5), "real"},
        {"empty text", DatabaseValue(QString()), "text"},
        {"text with quote and NUL", DatabaseValue(QStringLiteral("it's \"x\"") + QChar(0) + QStringLiteral("; DROP TABLE t")), "text"},
        {"empty blob", DatabaseValue(QByteArray()), "blob"},
        {"blob with NUL", DatabaseValue(QByteArray("a\0b", 3)), "blob"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const auto result = queue->read([&](DatabaseConnection &db) {
            // The value is bound twice: one copy comes back as it is and the other goes through
            // typeof, so a change of storage type is noticed on its own.
            return db.queryOne(QStringLiteral("SELECT ? AS v, typeof(?) AS type"), {row.value, row.value});
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->text(QStringLiteral("type")), QString::fromLatin1(row.sqliteType));
        EXPECT_EQ(result->value(QStringLiteral("v")), row.value.isNull() ? DatabaseValue() : row.value);
    }
    EXPECT_EQ(rowCount(), 0); // the table survived the text above
}

TEST_F(DatabaseQueueTest, WrongArgumentCountOrColumnIsAnError)
{
    // Two placeholders but one argument: the missing one must be an error and not silently bind as
    // NULL.
    EXPECT_THROW(queue->read([](DatabaseConnection &db) { db.query(QStringLiteral("SELECT ?, ?"), {1}); }), DatabaseError);
    EXPECT_THROW(queue->read([](DatabaseConnection &db) { db.queryOne(QStringLiteral("SELECT 1 AS a"))->value(QStringLiteral("b")); }),
                 DatabaseError);
}

TEST_F(DatabaseQueueTest, RowsReadInPlaceConvertAsStoredValuesDo)
{
    // What each typed read should return for one column, where nullopt means that the read yields
    // no value. Reals become integers by dropping the fraction, so -2.75 reads as -2 and not -3,
    // while 1e300 does not fit in 64 bits and yields nothing. Numbers are not turned into text,
    // nor text into numbers.
    struct Column {
        const char *name;
        std::optional<qint64> integer;
        std::optional<double> real;
        std::optional<QString> text;
    };
    // One row: each column's SQL, then how each typed read sees it.
    const std::vector<std::pair<QString, Column>> table = {
        {QStringLiteral("NULL"), {"null", std::nullopt, std::nullopt, std::nullopt}},
        {QStringLiteral("42"), {"integer", 42, 42.0, std::nullopt}},
        {QStringLiteral("-2.75"), {"real", -2, -2.75, std::nullopt}},
        {QStringLiteral("1e300"), {"real out of integer range", std::nullopt, 1e300, std::nullopt}},
        {QStringLiteral("'Müller'"), {"text", std::nullopt, std::nullopt, QStringLiteral("Müller")}},
        {QStringLiteral("''"), {"empty text", std::nullopt, std::nullopt, QString()}},
        {QStringLiteral("x'00ff'"), {"blob", std::nullopt, std::nullopt, std::nullopt}},
    };
    QStringList columns;
    // Builds one query from the table, "SELECT NULL AS c0, 42 AS c1, ...", so that the number in a
    // column's name equals its index.
    for (int i = 0; i < int(table.size()); ++i)
        columns << table[size_t(i)].first + QStringLiteral(" AS c%1").arg(i);
    const QString sql = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", "));
    // Counts the callbacks, because all the checks sit inside one and would pass unnoticed if no
    // row arrived.
    int rows = 0;
    queue->read([&](DatabaseConnection &db) {
        // The same query is read as a stored row first, so that the in-place view can be compared
        // with it column by column.
        const DatabaseRow stored = *db.queryOne(sql);
        db.forEachRow(sql, {}, [&](const DatabaseRowView &row) {
            ++rows;
            // A failed ASSERT here leaves only the callback, not the test, but it does keep the
            // loop from running past the columns.
            ASSERT_EQ(row.columnCount(), int(table.size()));
            for (int i = 0; i < int(table.size()); ++i) {
                const Column &expected = table[size_t(i)].second;
                SCOPED_TRACE(expected.name);
                EXPECT_EQ(row.columnIndex(QStringLiteral("c%1").arg(i)), i);
                EXPECT_EQ(row.value(i), stored.value(i));
                EXPECT_EQ(row.isNull(i), stored.value(i).isNull());
                EXPECT_EQ(row.integer(i), expected.integer);
                EXPECT_EQ(row.real(i), expected.real);
                EXPECT_EQ(row.text(i), expected.text);
                EXPECT_EQ(row.utf8(i).has_value(), expected.text.has_value());
            }
            EXPECT_THROW(row.columnIndex(QStringLiteral("missing")), DatabaseError);
            // With columns counted from 0, the column count is the first index out of range.
            EXPECT_THROW(row.value(int(table.size())), DatabaseError);
        });
    });
    EXPECT_EQ(rows, 1);
}

TEST_F(DatabaseQueueTest, AReaderThatThrowsLeavesNoStatementRunning)
{
    queue->write([](DatabaseConnection &db) {
        for (int i = 0; i < 3; ++i)
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QStringLiteral("row %1").arg(i)});
    });
    // The reader gives up on the first of three rows inside a write: the
    // statement must be reset, or its read lock would keep the commit from
    // finishing, and the next run of the same statement starts at its first row.
    const QString sql = QStringLiteral("SELECT name FROM t ORDER BY id");
    // The exception also leaves the write block, so "inside" is rolled back and must be missing
    // from the names read at the end.
    EXPECT_THROW(queue->write([&](DatabaseConnection &db) {
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('inside')"));
        db.forEachRow(sql, {}, [](const DatabaseRowView &) { throw std::runtime_error("enough"); });
    }),
                 std::runtime_error);
    queue->write([](DatabaseConnection &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('after')")); });
    QStringList names;
    queue->read([&](DatabaseConnection &db) {
        // The same SQL text as in the abandoned run, so a statement left in the middle would show
        // up as missing first rows.
        db.forEachRow(sql, {}, [&](const DatabaseRowView &row) { names << *row.text(0); });
    });
    EXPECT_EQ(names, (QStringList{QStringLiteral("row 0"), QStringLiteral("row 1"), QStringLiteral("row 2"),
                                  QStringLiteral("after")}));
}

TEST_F(DatabaseQueueTest, ConcurrentWritersLoseNoRow)
{
    // 8 threads with 200 rows each make 1600 rows. Each id is the current maximum plus one, so a
    // count and a maximum that are both 1600 mean that no id was skipped or used twice.
    constexpr int threads = 8;
    constexpr int perThread = 200;
    std::atomic<int> failures = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                try {
                    queue->write([&](DatabaseConnection &db) {
                        // Read-modify-write: a lost update would show as a missing row.
                        const auto next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM t")).toInteger().value_or(0);
                        // Names such as "3-17" are unique per thread and round, so the UNIQUE
                        // column cannot cause a failure and only a clash of ids could.
                        db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {next, QStringLiteral("%1-%2").arg(t).arg(i)});
                    });
                    // Mixes 20 reads per thread in between the writes, so switching between the
                    // two kinds of block is exercised as well.
                    if (i % 10 == 0)
                        queue->read([](DatabaseConnection &db) { db.query(QStringLiteral("SELECT * FROM t LIMIT 5")); });
                } catch (...) {
                    // An exception that escaped a thread function would end the whole process, so
                    // failures are counted and checked after the join.
                    ++failures;
                }
            }
        });
    }
    for (auto &w : writers)
        w.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(rowCount(), threads * perThread);
    EXPECT_EQ(queue->read([](DatabaseConnection &db) { return db.scalar(QStringLiteral("SELECT MAX(id) FROM t")).toInteger(); }),
              threads * perThread);
}

TEST(DatabaseQueueFileTest, NewFileIsOwnerOnlyWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    // With a mask of 0 nothing is taken away from the requested mode, so an owner-only file must
    // be the doing of open itself. The mask belongs to the whole process and is therefore put back
    // straight after the call.
    const mode_t previous = ::umask(0);
    auto queue = DatabaseQueue::open(path);
    ::umask(previous);
    queue->write([](DatabaseConnection &db) { db.executeScript(QStringLiteral("CREATE TABLE a (x)")); });
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Masks out the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DatabaseQueueFileTest, OpenFailureIsADatabaseError)
{
    EXPECT_THROW(DatabaseQueue::open(QStringLiteral("/nonexistent-dir/for/sure/x.db")), DatabaseError);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("garbage.db"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    try {
        // Opening and reading share one try block, because SQLite may not look at the file's
        // header until the first statement needs it.
        auto queue = DatabaseQueue::open(path);
        queue->read([](DatabaseConnection &db) { db.query(QStringLiteral("SELECT * FROM sqlite_master")); });
        FAIL() << "garbage read as a database";
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
    }
}

// One kind of unwanted entry to put where the database file belongs. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores.
struct DataFolderEntry {
    const char *name;
    /// Puts something other than a regular file at `path`.
    std::function<void(const QString &path, const QString &folder)> prepare;
};

class DatabaseQueueRefusal : public ::testing::TestWithParam<DataFolderEntry>
{
};

// The data folder's one rule, shared with the snapshot writer: a database file
// is a regular file or nothing. A link could point anywhere the user can write.
TEST_P(DatabaseQueueRefusal, RefusesAnythingButARegularFileAndLeavesItAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clipboard.db"));
    GetParam().prepare(path, dir.path());
    // QDir::System is needed to list pipes and broken links, which Qt otherwise leaves out.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    // Carries the result out of the callback. It stays false when nothing was thrown, and also
    // when the error has another code or does not name the path.
    bool threw = false;
    // Opening a named pipe can block until its other end is opened, so the call goes through this
    // helper in every case.
    EXPECT_TRUE(returnsWithoutWaitingOnThePipe(path, [&] {
        try {
            DatabaseQueue::open(path);
        } catch (const DatabaseError &error) {
            threw = error.code() == SQLITE_CANTOPEN && error.message().contains(path);
        }
    }));
    EXPECT_TRUE(threw);
    // Also catches a database created through the dangling link, which would appear as an extra
    // entry called "missing".
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
    QFile target(dir.filePath(QStringLiteral("elsewhere")));
    // Only the case with a link to a real file has this target; in the others the open fails and
    // the check is skipped.
    if (target.open(QIODevice::ReadOnly))
        EXPECT_EQ(target.readAll(), QByteArray("not a database")) << "the link's target is untouched";
}

void writeElsewhere(const QString &folder)
{
    QFile file(folder + QStringLiteral("/elsewhere"));
    if (file.open(QIODevice::WriteOnly))
        file.write("not a database");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, DatabaseQueueRefusal,
    ::testing::Values(DataFolderEntry{"SymbolicLinkToAFile",
                                      [](const QString &path, const QString &folder) {
                                          writeElsewhere(folder);
                                          QFile::link(folder + QStringLiteral("/elsewhere"), path);
                                      }},
                      DataFolderEntry{"DanglingSymbolicLink",
                                      [](const QString &path, const QString &folder) {
                                          QFile::link(folder + QStringLiteral("/missing"), path);
                                      }},
                      DataFolderEntry{"Folder", [](const QString &path, const QString &) { QDir().mkpath(path); }},
                      DataFolderEntry{"NamedPipe",
                                      [](const QString &path, const QString &) { makeNamedPipe(path); }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A background block's own wait for another connection's lock: a block that
// asks for a short one fails soon with a busy error while the file is held,
// and the queue's configured wait is back for the next block.
TEST(DatabaseQueueBusyTest, ABackgroundBlockWaitsForAnotherConnectionsLockOnlyAsLongAsItAsks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("held.db"));
    auto holder = DatabaseQueue::open(path);
    DatabaseConfiguration configuration;
    // Far from the 100 ms that the background blocks ask for, so the limit of 2000 ms below tells
    // clearly which of the two waits was used.
    configuration.busyTimeoutMs = 4000;
    auto queue = DatabaseQueue::open(path, configuration);
    holder->write([](DatabaseConnection &db) { db.executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")); });
    // The lock has to outlast this call, so the transaction is opened by hand, outside the one
    // that write would begin and end itself. It is held until the COMMIT after the loop.
    holder->writeWithoutTransaction([](DatabaseConnection &db) { db.executeScript(QStringLiteral("BEGIN EXCLUSIVE")); });

    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "write" : "read");
        // Made anew in each round because a promise can be fulfilled only once. The completion
        // refers to it and to the start time, so the round must not end before the future has
        // delivered.
        std::promise<std::pair<std::exception_ptr, qint64>> ended;
        const auto started = std::chrono::steady_clock::now();
        const auto block = [](DatabaseConnection &db) { db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")); };
        const auto done = [&](std::exception_ptr failure) {
            ended.set_value({failure, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()});
        };
        if (write)
            queue->writeInBackground(block, done, 100);
        else
            queue->readInBackground(block, done, 100);
        const auto [failure, tookMs] = ended.get_future().get();
        EXPECT_TRUE(DatabaseError::isBusy(failure));
        EXPECT_LT(tookMs, 2000);
        EXPECT_EQ(queue->read([](DatabaseConnection &db) {
            return db.scalar(QStringLiteral("PRAGMA busy_timeout")).toInteger().value_or(-1);
        }),
                  4000);
    }
    holder->writeWithoutTransaction([](DatabaseConnection &db) { db.executeScript(QStringLiteral("COMMIT")); });
    // The same short wait succeeds once the lock is gone, so the earlier failures came from the
    // lock and not from the block.
    std::promise<std::exception_ptr> freed;
    queue->readInBackground([](DatabaseConnection &db) { db.scalar(QStringLiteral("SELECT COUNT(*) FROM t")); },
                            [&](std::exception_ptr failure) { freed.set_value(failure); }, 100);
    EXPECT_FALSE(freed.get_future().get());
}

} // namespace
