// The main-thread watch's record of database work: nothing before the launch
// is marked; after it, a block the main thread waits for is written once per
// statement and delivery, naming the timer that was delivered, and work
// handed to the database's queue without waiting leaves no record.
#include "FerrickApp/shell/MainThreadWatch.h"
#include "FerrickApp/shell/WatchedApplication.h"

#include "FerrickCore/MainThreadDatabaseUses.h"
#include "Platform/database/DatabaseQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ferrick::app {
namespace {

#ifdef ONDREL_MAIN_THREAD_DATABASE_WATCH

namespace uses = core::MainThreadDatabaseUses;
using namespace std::chrono_literals;

class MainThreadDatabaseRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(WatchedApplication::instance(), nullptr);
        ASSERT_TRUE(m_folder.isValid());
    }

    QList<uses::Use> records() const
    {
        QFile file(m_folder.filePath(QStringLiteral("database.jsonl")));
        return file.open(QIODevice::ReadOnly) ? uses::all(file.readAll()) : QList<uses::Use>();
    }

    /// Runs `block` from a timer named "reader" on the main loop, and turns the loop until it has run.
    void deliverFromTimer(const std::function<void()> &block)
    {
        bool ran = false;
        auto *timer = new QTimer(&m_holder);
        timer->setObjectName(QStringLiteral("reader"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [&] {
            block();
            ran = true;
        });
        timer->start(0);
        const QDeadlineTimer deadline(20s);
        while (!ran && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(ran);
    }

    QTemporaryDir m_folder;
    QObject m_holder;
};

TEST_F(MainThreadDatabaseRecordTest, RecordsEachWaitOnceFromTheLaunchOnNamingTheDelivery)
{
    MainThreadWatch::Options options;
    options.path = m_folder.filePath(QStringLiteral("stalls.jsonl"));
    options.databasePath = m_folder.filePath(QStringLiteral("database.jsonl"));
    auto watch = std::make_unique<MainThreadWatch>(WatchedApplication::instance(), options);
    auto queue = platform::DatabaseQueue::open(m_folder.filePath(QStringLiteral("items.db")));
    const auto countRows = [&queue] {
        queue->read([](platform::DatabaseConnection &db) { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")); });
    };
    deliverFromTimer(countRows);
    EXPECT_TRUE(records().isEmpty()) << "the launch is not over yet";

    watch->markLaunched();
    deliverFromTimer(countRows);
    deliverFromTimer(countRows);
    std::atomic<bool> written{false};
    deliverFromTimer([&] {
        queue->writeInBackground(
            [](platform::DatabaseConnection &db) { db.executeScript(QStringLiteral("CREATE TABLE t (a)")); },
            [&written](std::exception_ptr) { written.store(true); });
    });
    const QDeadlineTimer deadline(20s);
    while (!written.load() && !deadline.hasExpired())
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(written.load());

    const QList<uses::Use> found = records();
    ASSERT_EQ(found.size(), 1);
    const uses::Use &use = found.constFirst();
    EXPECT_EQ(use.kind, uses::Kind::Statement);
    EXPECT_EQ(use.database, QStringLiteral("items.db"));
    EXPECT_EQ(use.statement, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    EXPECT_EQ(use.delivery.event, QStringLiteral("Timer"));
    EXPECT_EQ(use.delivery.name, QStringLiteral("reader"));
    EXPECT_FALSE(use.frames.isEmpty());

    // Once the watch has ended, nothing more is recorded.
    watch.reset();
    queue.reset();
    EXPECT_EQ(records().size(), 1);
}

#else

TEST(MainThreadDatabaseRecordTest, AbsentFromThisBuild)
{
    GTEST_SKIP() << "only a build with test channels records the main thread's database work";
}

#endif

} // namespace
} // namespace ferrick::app
