// The main-thread watch under Ondrel's own application object: a main loop
// held by a handler that sleeps is written down once, naming the delivery
// that held it (the one under way, not one that came and went inside it),
// while it is still held and again when it ends; a loop that answers leaves
// no record.
#include "FerrickApp/shell/MainThreadWatch.h"
#include "FerrickApp/shell/WatchedApplication.h"

#include "FerrickCore/MainThreadStalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ferrick::app {
namespace {

namespace stalls = core::MainThreadStalls;
using namespace std::chrono_literals;

constexpr int holdMs = 450;

class MainThreadWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(WatchedApplication::instance(), nullptr);
        ASSERT_TRUE(m_folder.isValid());
    }

    std::unique_ptr<MainThreadWatch> startWatch(qint64 recordThresholdMs = stalls::recordThresholdMs)
    {
        MainThreadWatch::Options options;
        options.path = path();
        options.recordThresholdMs = recordThresholdMs;
        options.heartbeatMs = 20;
        return std::make_unique<MainThreadWatch>(WatchedApplication::instance(), options);
    }

    QString path() const { return m_folder.filePath(QStringLiteral("stalls.jsonl")); }

    QList<stalls::Stall> records() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? stalls::merged(file.readAll()) : QList<stalls::Stall>();
    }

    /// Turns the main loop until `holds` or 20 s have passed.
    static bool turnLoopUntil(const std::function<bool()> &holds)
    {
        const QDeadlineTimer deadline(20s);
        while (!holds()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    /// A timer named "held timer", child of an object named "holder", whose
    /// timeout runs `onTimeout` on the main thread's next turn.
    void armHeldTimer(std::function<void()> onTimeout)
    {
        m_holder.setObjectName(QStringLiteral("holder"));
        auto *timer = new QTimer(&m_holder);
        timer->setObjectName(QStringLiteral("held timer"));
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, std::move(onTimeout));
        timer->start(0);
    }

    static void holdMainThread() { std::this_thread::sleep_for(std::chrono::milliseconds(holdMs)); }

    QTemporaryDir m_folder;
    QObject m_holder;
};

TEST_F(MainThreadWatchTest, HeldLoopIsRecordedOnceNamingTheTimerThatHeldIt)
{
    const auto watch = startWatch();
    watch->markLaunched();
    armHeldTimer([] { holdMainThread(); });

    ASSERT_TRUE(turnLoopUntil([&] {
        const QList<stalls::Stall> found = records();
        return !found.isEmpty() && found.constFirst().ended;
    })) << "no ended stall in " << path().toStdString();
    const QList<stalls::Stall> found = records();
    ASSERT_EQ(found.size(), 1);
    const stalls::Stall &stall = found.constFirst();
    EXPECT_EQ(stall.phase, stalls::Phase::Running);
    EXPECT_GE(stall.ms, holdMs - stalls::heartbeatMs);
    EXPECT_EQ(stall.delivery.event, QStringLiteral("Timer"));
    EXPECT_EQ(stall.delivery.receiver, QStringLiteral("QTimer"));
    EXPECT_EQ(stall.delivery.name, QStringLiteral("held timer"));
    EXPECT_EQ(stall.delivery.parentName, QStringLiteral("holder"));
    EXPECT_TRUE(stalls::counts(stall)) << stalls::describe(stall).toStdString();
}

TEST_F(MainThreadWatchTest, StallNamesWhatTheMainThreadWaitedOn)
{
    // A sleep, and a poll on a socket nobody writes to: the looks during the
    // stall find the call and where its descriptor leads.
    int pair[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    struct Hold {
        const char *name;
        std::function<void()> hold;
        QString kind;
        QString detail;
    };
    const std::vector<Hold> holds{
        {"sleep", [] { holdMainThread(); }, QStringLiteral("sleep"), QStringLiteral("nanosleep")},
        {"socket",
         [&pair] {
             pollfd entry{pair[0], POLLIN, 0};
             ::poll(&entry, 1, holdMs);
         },
         QStringLiteral("peer"), QStringLiteral("poll on socket:[")},
    };
    for (const Hold &hold : holds) {
        QFile::remove(path());
        auto watch = startWatch();
        watch->markLaunched();
        armHeldTimer(hold.hold);
        ASSERT_TRUE(turnLoopUntil([&] {
            const QList<stalls::Stall> found = records();
            return !found.isEmpty() && found.constFirst().ended;
        })) << hold.name;
        watch.reset();
        const stalls::Stall stall = records().constFirst();
        EXPECT_EQ(stall.wait, hold.kind) << hold.name << ": " << stalls::describe(stall).toStdString();
        EXPECT_TRUE(stall.waitDetail.contains(hold.detail)) << hold.name << ": " << stalls::describe(stall).toStdString();
        // Looked at every lookEveryMs from lookAfterMs on, most looks found the wait.
        EXPECT_GE(stall.looks, 3) << hold.name;
        EXPECT_GT(stall.waitLooks * 2, stall.looks) << hold.name;
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST_F(MainThreadWatchTest, StallBeforeTheLaunchIsMarkedStartUp)
{
    const auto watch = startWatch();
    armHeldTimer([] { holdMainThread(); });

    ASSERT_TRUE(turnLoopUntil([&] {
        const QList<stalls::Stall> found = records();
        return !found.isEmpty() && found.constFirst().ended;
    }));
    const QList<stalls::Stall> found = records();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.constFirst().phase, stalls::Phase::StartUp);
    EXPECT_FALSE(stalls::counts(found.constFirst()));
}

TEST_F(MainThreadWatchTest, DeliveryThatEndedInsideTheStallIsNotNamed)
{
    const auto watch = startWatch();
    watch->markLaunched();
    QObject passing;
    passing.setObjectName(QStringLiteral("came and went"));
    armHeldTimer([&passing] {
        // Delivered and done within the held delivery: not what holds the loop.
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&passing, &event);
        holdMainThread();
    });

    ASSERT_TRUE(turnLoopUntil([&] {
        const QList<stalls::Stall> found = records();
        return !found.isEmpty() && found.constFirst().ended;
    }));
    const stalls::Stall stall = records().constFirst();
    EXPECT_EQ(stall.delivery.name, QStringLiteral("held timer"));
    EXPECT_EQ(stall.delivery.depth, 1);
}

TEST_F(MainThreadWatchTest, StallIsOnFileWhileTheLoopIsStillHeld)
{
    const auto watch = startWatch();
    watch->markLaunched();
    std::optional<stalls::Stall> seenWhileHeld;
    armHeldTimer([&] {
        // The main thread stays here until the watch has written the stall
        // it is in (or 20 s): only the watch's own thread can write it.
        const QDeadlineTimer deadline(20s);
        while (!deadline.hasExpired()) {
            const QList<stalls::Stall> found = records();
            if (!found.isEmpty()) {
                seenWhileHeld = found.constFirst();
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });

    ASSERT_TRUE(turnLoopUntil([&] { return seenWhileHeld.has_value(); }));
    EXPECT_FALSE(seenWhileHeld->ended);
    EXPECT_GE(seenWhileHeld->ms, stalls::recordThresholdMs);
    EXPECT_EQ(seenWhileHeld->delivery.name, QStringLiteral("held timer"));
    // Once the loop answers, the same stall is written as ended.
    ASSERT_TRUE(turnLoopUntil([&] {
        const QList<stalls::Stall> found = records();
        return !found.isEmpty() && found.constFirst().ended;
    }));
    EXPECT_EQ(records().size(), 1);
}

TEST_F(MainThreadWatchTest, AnsweringLoopLeavesNoRecord)
{
    // Under a loaded machine a turn of the loop can be late by a scheduler's
    // slice; the failing threshold keeps this case about the loop itself.
    auto watch = startWatch(stalls::failThresholdMs);
    watch->markLaunched();
    int ticks = 0;
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, &busy, [&ticks] { ++ticks; });
    busy.start(5);
    QElapsedTimer elapsed;
    elapsed.start();
    // Forty heartbeats' worth of an answering loop with work of its own.
    ASSERT_TRUE(turnLoopUntil([&] { return elapsed.elapsed() >= 40 * 20; }));
    watch.reset();
    EXPECT_GT(ticks, 0);
    EXPECT_TRUE(records().isEmpty()) << stalls::describe(records().constFirst()).toStdString();
}

} // namespace
} // namespace ferrick::app
