/*
 * Turns several system triggers into one change signal. Store changes, wake-ups, clock settings,
 * zone file replacements and a midnight timer all end in `tell()`, whose flag says whether the
 * day's window may have moved. If it may have, the midnight timer is set afresh and the
 * `windowMoved` hook runs before the observers are told.
 */
#include "FerrickCalendar/LiveCalendarChangeSource.h"

#include "Platform/SleepWakeMonitor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cmath>
#include <sys/timerfd.h>
#include <unistd.h>

namespace ferrick::calendar {

LiveCalendarChangeSource::LiveCalendarChangeSource(Inputs inputs)
    : m_in(std::move(inputs))
{
    if (m_in.store)
        m_store = m_in.store->observeChanges([this] { tell(false); });
    if (m_in.wake)
        m_wake = m_in.wake->observeWake([this] { tell(true); });
    armMidnight();
    armClockWatch();
    // The zone file is replaced, not written: watch its folder and compare.
    m_zoneWatcher = std::make_unique<QFileSystemWatcher>();
    // The folder watch also reports changes to neighbouring files, so the link target joined with
    // the modification time serves as a fingerprint. Only a differing one counts as a zone change.
    const QFileInfo zone(m_in.zoneFile);
    m_zoneTarget = zone.symLinkTarget() + QString::number(zone.lastModified().toMSecsSinceEpoch());
    m_zoneWatcher->addPath(zone.absolutePath());
    QObject::connect(m_zoneWatcher.get(), &QFileSystemWatcher::directoryChanged, m_zoneWatcher.get(), [this] {
        const QFileInfo now(m_in.zoneFile);
        const QString target = now.symLinkTarget() + QString::number(now.lastModified().toMSecsSinceEpoch());
        if (target == m_zoneTarget)
            return;
        m_zoneTarget = target;
        tell(true);
    });
}

LiveCalendarChangeSource::~LiveCalendarChangeSource()
{
    // The notifier watches the descriptor, so it has to go before the descriptor is closed.
    m_clockNotifier.reset();
    if (m_clockFd >= 0)
        ::close(m_clockFd);
}

core::Subscription LiveCalendarChangeSource::observeChanges(std::function<void()> handler)
{
    return m_changed.connect(std::move(handler));
}

void LiveCalendarChangeSource::tell(bool windowMoved)
{
    if (windowMoved) {
        armMidnight();
        if (m_in.windowMoved)
            m_in.windowMoved();
    }
    m_changed.emit();
}

void LiveCalendarChangeSource::armMidnight()
{
    const double now = m_in.now();
    const QTimeZone zone = m_in.zone();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(now * 1000)), zone);
    const QDateTime midnight(local.date().addDays(1), QTime(0, 0), zone);
    // The extra half second lets the timer fire just after midnight, when the local date is
    // already the new one. At 23:59:50 the delay is 10.5 seconds; it is never below one second.
    const double delay = double(midnight.toMSecsSinceEpoch()) / 1000.0 - now + 0.5;
    m_midnight = platform::schedule(m_in.mainQueue, std::max(delay, 1.0), [this] { tell(true); });
}

void LiveCalendarChangeSource::armClockWatch()
{
    m_clockFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clockFd < 0)
        return;
    auto arm = [fd = m_clockFd] {
        itimerspec far{};
        // The expiry is put out of reach because only the cancellation matters: setting the clock
        // makes the pending read fail with ECANCELED.
        far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
        return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
    };
    if (!arm()) {
        ::close(m_clockFd);
        // Without a working timer the clock watch is left out, and the other triggers carry on.
        m_clockFd = -1;
        return;
    }
    m_clockNotifier = std::make_unique<QSocketNotifier>(m_clockFd, QSocketNotifier::Read);
    QObject::connect(m_clockNotifier.get(), &QSocketNotifier::activated, m_clockNotifier.get(), [this, arm] {
        std::uint64_t expirations = 0;
        // ECANCELED: the clock was set. Arm again and tell.
        const ssize_t got = ::read(m_clockFd, &expirations, sizeof expirations);
        if (got < 0 && errno == ECANCELED) {
            arm();
            tell(true);
        }
    });
}

} // namespace ferrick::calendar
