/*
 * Remembers the last foreign application to come to the front. Constructor, start() and observer
 * callback all pass through noteActivated(), which does the filtering. stop() ends the
 * subscription but keeps the remembered application.
 */
#include "FerrickHub/FrontmostAppTracker.h"

#include "Platform/FrontApplicationObserver.h"

namespace ferrick::hub {

FrontmostAppTracker::FrontmostAppTracker(platform::FrontApplicationObserver &observer, qint64 ownPid,
                                         platform::ProcessStartTimeReader startTimeOf, std::optional<qint64> current)
    : m_observer(observer)
    , m_ownPid(ownPid)
    , m_startTimeOf(std::move(startTimeOf))
{
    if (current)
        noteActivated(*current);
}

FrontmostAppTracker::~FrontmostAppTracker() = default;

void FrontmostAppTracker::start()
{
    if (m_subscription.isActive())
        return;
    m_subscription = m_observer.observeActivation([this](qint64 pid) { noteActivated(pid); });
    // The application in front before the tracker listened.
    if (!m_activeApp) {
        if (const std::optional<qint64> front = m_observer.frontApplication())
            noteActivated(*front);
    }
}

void FrontmostAppTracker::stop()
{
    m_subscription.reset();
}

void FrontmostAppTracker::noteActivated(qint64 pid)
{
    // Returning here leaves the earlier application in place rather than clearing it.
    if (pid <= 0 || pid == m_ownPid)
        return;
    // Without a start time reader the identity carries the pid alone.
    m_activeApp = AppIdentity{pid, m_startTimeOf ? m_startTimeOf(pid) : std::nullopt};
}

} // namespace ferrick::hub
