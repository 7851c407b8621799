/*
 * Checks media triggers over a private D-Bus bus, with a clock and a main queue moved by hand. One
 * connection acts as the player and sends signals, the other is the one the triggers listen on. A
 * signal taken in or a timer that is armed becomes a task in the queue, and the callback runs only
 * when the test runs that queue. Signals cross a real bus, so the tests wait for the subscription
 * before sending and for the task before checking.
 */
#include "FerrickMedia/LiveMprisTriggers.h"
#include "Platform/PrivateSessionBus.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace ferrick::media {
namespace {

using platform::dbustest::PrivateSessionBus;

constexpr double start = 1'000;

class LiveMprisTriggersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateSessionBus>();
        ONDREL_REQUIRE_PRIVATE_BUS(bus);
        listening = bus->connect();
        player = bus->connect();
        // The interval is 2 s after playing and 10 s otherwise, far enough apart for the time of a
        // firing to tell which timer it was.
        triggers = std::make_unique<LiveMprisTriggers>(queue, listening, [](bool afterPlaying) { return afterPlaying ? 2 : 10; });
    }

    /// A player's PropertiesChanged for `interfaceName`.
    void report(const QString &interfaceName)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << interfaceName << QVariantMap{} << QStringList{};
        ASSERT_TRUE(player.send(signal));
    }
    /// Reports an MPRIS change and waits until the triggers have taken it in
    /// (a task waits on the queue), as every report sent before it.
    void reportAndWait()
    {
        // Counted before sending, as the task could arrive before a later count. Comparing with
        // this number also lets the helper work while older tasks wait.
        const int before = queue.pendingCount();
        report(QStringLiteral("org.mpris.MediaPlayer2.Player"));
        ASSERT_TRUE(platform::dbustest::waitUntil([&] { return queue.pendingCount() > before; }));
    }
    /// Starts `t` and waits until the bus holds its subscription.
    void startHeard(LiveMprisTriggers &t, std::function<void()> fire)
    {
        t.start(std::move(fire));
        // A signal sent before the bus knows the subscription would be lost, and the test would
        // wait for it in vain.
        ASSERT_TRUE(platform::dbustest::flush(listening));
    }
    // Notes the clock's time at each firing. The list is held by reference and must outlive the
    // triggers' use of the callback.
    std::function<void()> counting(QList<double> &times)
    {
        return [this, &times] { times.append(clock.now()); };
    }

    // Members are destroyed from the bottom up: the triggers go before the queue and the
    // connections they were built with, and the bus goes last.
    std::unique_ptr<PrivateSessionBus> bus;
    // QDBusConnection has no default constructor, so both start as unconnected placeholders that
    // SetUp replaces.
    QDBusConnection listening{QString()};
    QDBusConnection player{QString()};
    platform::ManualClock clock{start};
    platform::ManualMainQueue queue{clock};
    std::unique_ptr<LiveMprisTriggers> triggers;
    QList<double> fired;
    QList<double> firedLater;
};

TEST_F(LiveMprisTriggersTest, APlayersReportFiresOnTheMainQueueAndOtherInterfacesDoNot)
{
    startHeard(*triggers, counting(fired));
    // Sent first on the same connection, so it arrives before the player's report. Once that
    // report is queued, a count of 1 proves this one was passed over.
    report(QStringLiteral("org.example.NotAPlayer"));
    reportAndWait();
    EXPECT_EQ(queue.pendingCount(), 1) << "only the player's report was taken";
    EXPECT_TRUE(fired.isEmpty()) << "nothing fires before the main queue runs";
    queue.runPending();
    EXPECT_EQ(fired, QList<double>{start});
}

TEST_F(LiveMprisTriggersTest, OnlyTheLatestTimerFiresAtItsInterval)
{
    triggers->reschedule(false);
    EXPECT_EQ(queue.pendingCount(), 0) << "not started: no timer";
    triggers->start(counting(fired));
    triggers->reschedule(false);
    triggers->reschedule(true);
    // Goes past both intervals, so a first timer left alive would show up as a second firing at
    // 1010 beside the expected 1002.
    queue.advance(30);
    EXPECT_EQ(fired, QList<double>{start + 2});
}

// What happens between a report or a timer being armed and the main queue
// running it decides whether it still fires, and which callback it reaches.
TEST_F(LiveMprisTriggersTest, ReportsAndTimersFromBeforeAStopOrRestartAreDropped)
{
    const struct {
        const char *name;
        // The action taken while a task already waits in the queue; the callback it receives is
        // the new one for a restart.
        std::function<void(LiveMprisTriggers &, std::function<void()>)> between;
        bool reportFires;
        bool timerFires;
    } cases[] = {
        {"nothing", [](LiveMprisTriggers &, std::function<void()>) {}, true, true},
        {"stop", [](LiveMprisTriggers &t, std::function<void()>) { t.stop(); }, false, false},
        {"restart", [](LiveMprisTriggers &t, std::function<void()> later) { t.start(std::move(later)); }, false, false},
        {"cancelTimer", [](LiveMprisTriggers &t, std::function<void()>) { t.cancelTimer(); }, true, false},
    };
    for (const auto &c : cases) {
        // Each case runs twice, with a waiting report and with a waiting timer. For "cancelTimer"
        // the report still fires, giving one entry, and the timer does not, giving none.
        for (const bool timer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (timer ? " after a timer" : " after a report"));
            fired.clear();
            firedLater.clear();
            startHeard(*triggers, counting(fired));
            if (timer)
                triggers->reschedule(true);
            else
                reportAndWait();
            c.between(*triggers, counting(firedLater));
            queue.advance(30);
            EXPECT_EQ(fired.size(), int(timer ? c.timerFires : c.reportFires));
            // After a restart the old task must not reach the new callback either, so dropping it
            // for the old one is not enough.
            EXPECT_TRUE(firedLater.isEmpty());
            // Stops and drains the queue, so that no task from this round is counted in the next.
            triggers->stop();
            queue.advance(30);
        }
    }
}

TEST_F(LiveMprisTriggersTest, AfterStopReportsAreNoLongerHeardAndAGoneTriggerIsSafe)
{
    startHeard(*triggers, counting(fired));
    triggers->stop();
    // A second listener proves the report went out and was handled.
    platform::ManualMainQueue otherQueue{clock};
    LiveMprisTriggers other(otherQueue, listening);
    QList<double> otherFired;
    startHeard(other, counting(otherFired));
    report(QStringLiteral("org.mpris.MediaPlayer2.Player"));
    ASSERT_TRUE(platform::dbustest::waitUntil([&] { return otherQueue.pendingCount() > 0; }));
    EXPECT_EQ(queue.pendingCount(), 0);

    // Tasks that outlive their triggers run without effect.
    startHeard(*triggers, counting(fired));
    reportAndWait();
    triggers->reschedule(false);
    // At this point a report's task and a 10 s timer are both waiting; advancing by 30 s runs them
    // after their owner has been destroyed.
    triggers.reset();
    queue.advance(30);
    EXPECT_TRUE(fired.isEmpty());
}

} // namespace
} // namespace ferrick::media
