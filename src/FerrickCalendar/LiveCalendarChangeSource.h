#pragma once

#include "FerrickCalendar/CalendarController.h"
#include "Platform/MainQueue.h"

#include <QTimeZone>

#include <memory>

class QFileSystemWatcher;
class QSocketNotifier;

namespace ferrick::platform {
class SleepWakeMonitor;
}

namespace ferrick::calendar {

/// Every reason to read the calendar again on this desktop: the store's views
/// changed, the computer woke, the clock was set (a realtime timerfd cancelled
/// on set), the time zone file was replaced, midnight passed (a main-queue
/// timer). Every one of them but a store change moves the day's window and
/// arms midnight again: the queue's timers do not count time asleep and a
/// new zone has its own midnight. Main thread.
class LiveCalendarChangeSource final : public CalendarChangeSource
{
public:
    struct Inputs {
        platform::MainQueue &mainQueue;
        std::function<double()> now;
        CalendarChangeSource *store = nullptr;
        platform::SleepWakeMonitor *wake = nullptr;
        /// Runs before the observers when the day's window may have moved
        /// (midnight, clock, zone, wake): the store reads its window again.
        std::function<void()> windowMoved;
        QString zoneFile = QStringLiteral("/etc/localtime");
        /// The zone whose midnight ends the day; asked each time midnight is armed.
        std::function<QTimeZone()> zone = [] { return QTimeZone::systemTimeZone(); };
    };

    explicit LiveCalendarChangeSource(Inputs inputs);
    ~LiveCalendarChangeSource() override;

    [[nodiscard]] core::Subscription observeChanges(std::function<void()> handler) override;

private:
    void tell(bool windowMoved);
    void armMidnight();
    void armClockWatch();

    Inputs m_in;
    core::Signal<> m_changed;
    core::Subscription m_store;
    core::Subscription m_wake;
    platform::ScheduledTask m_midnight;
    int m_clockFd = -1;
    std::unique_ptr<QSocketNotifier> m_clockNotifier;
    std::unique_ptr<QFileSystemWatcher> m_zoneWatcher;
    QString m_zoneTarget;
};

} // namespace ferrick::calendar
