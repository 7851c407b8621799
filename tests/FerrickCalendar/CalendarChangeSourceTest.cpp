#include "FerrickCalendar/LiveCalendarChangeSource.h"
#include "Platform/fake/FakePowerMonitors.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace ferrick::calendar {
namespace {

/// The triggers that move the day's window, over a manual queue whose clock
/// (like the real queue's timers) does not run while the computer sleeps, a
/// wall clock of its own and a zone file in a folder of the test's.
class CalendarChangeSourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QDir(folder.path()).mkpath(QStringLiteral("zoneinfo"));
        for (const char *name : {"zoneinfo/East", "zoneinfo/West"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(QStringLiteral("zoneinfo/East"), zoneFile()));
        source = std::make_unique<LiveCalendarChangeSource>(LiveCalendarChangeSource::Inputs{
            queue, [this] { return wall + clock.now(); }, nullptr, &wake, [this] { ++moved; }, zoneFile(),
            [this] { return zone; }});
        subscription = source->observeChanges([this] { ++told; });
    }

    QString zoneFile() const { return folder.filePath(QStringLiteral("localtime")); }

    /// Seconds from the queue's now to half a second past the next midnight in `in`.
    double untilMidnight(const QTimeZone &in) const
    {
        const double now = wall + clock.now();
        const QDate today = QDateTime::fromSecsSinceEpoch(qint64(now), in).date();
        return double(QDateTime(today.addDays(1), QTime(0, 0), in).toSecsSinceEpoch()) - now + 0.5;
    }
    double armedIn() const { return queue.nextDueTime().value_or(-1) - clock.now(); }

    /// Points the zone file elsewhere the way the system does: a new link renamed over it.
    void replaceZoneFile(const QString &target)
    {
        const QString next = zoneFile() + QStringLiteral(".new");
        ASSERT_TRUE(QFile::link(target, next));
        ASSERT_EQ(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(zoneFile()).constData()), 0);
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::ManualMainQueue queue{clock};
    platform::FakeSleepWakeMonitor wake;
    // 2026-03-10 15:00 UTC.
    double wall = double(QDateTime(QDate(2026, 3, 10), QTime(15, 0), QTimeZone::utc()).toSecsSinceEpoch());
    QTimeZone zone = QTimeZone(11 * 3600);
    int moved = 0;
    int told = 0;
    std::unique_ptr<LiveCalendarChangeSource> source;
    core::Subscription subscription;
};

TEST_F(CalendarChangeSourceTest, MidnightMovesTheWindowAndArmsTheNextMidnight)
{
    const double first = untilMidnight(zone);
    EXPECT_DOUBLE_EQ(armedIn(), first);
    queue.advance(first);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(told, 1);
    EXPECT_DOUBLE_EQ(armedIn(), 86400);
}

TEST_F(CalendarChangeSourceTest, ANewZoneFileMovesTheWindowAndArmsTheNewZonesMidnight)
{
    zone = QTimeZone(-9 * 3600);
    replaceZoneFile(QStringLiteral("zoneinfo/West"));
    const QDeadlineTimer deadline(10000);
    while (moved == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(told, 1);
    EXPECT_DOUBLE_EQ(armedIn(), untilMidnight(zone)) << "midnight is still armed in the old zone";
    EXPECT_EQ(queue.pendingCount(), 1);
}

TEST_F(CalendarChangeSourceTest, AWakeArmsMidnightFromTheWallClocksNow)
{
    // Asleep for 10 hours: the wall clock moved on, the queue's clock did not.
    wall += 10 * 3600;
    wake.wake();
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(told, 1);
    EXPECT_DOUBLE_EQ(armedIn(), untilMidnight(zone));
    EXPECT_EQ(queue.pendingCount(), 1);
}

} // namespace
} // namespace ferrick::calendar
