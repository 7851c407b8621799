/*
 * Keeps a bounded list of process ids in order of last activation, fed by the front-application
 * observer through a filter on the id.
 */
#include "FerrickDock/ActivationHistory.h"

#include "Platform/FrontApplicationObserver.h"

#include <algorithm>
#include <limits>

namespace ferrick::dock {

void ActivationHistory::note(std::int32_t pid)
{
    // Removing first prevents duplicates: noting 9 in {5, 7, 9} gives {9, 5, 7}.
    pids.erase(std::remove(pids.begin(), pids.end(), pid), pids.end());
    pids.insert(pids.begin(), pid);
    // The cut falls on the oldest entry, at the back.
    if (pids.size() > capacity)
        pids.resize(capacity);
}

SwitcherActivationTracker::SwitcherActivationTracker(platform::FrontApplicationObserver &observer)
    : m_observer(observer)
{
}

void SwitcherActivationTracker::start()
{
    if (isObserving())
        return;
    if (const auto front = m_observer.frontApplication())
        noteProcess(*front);
    m_subscription = m_observer.observeActivation([this](qint64 pid) { noteProcess(pid); });
}

void SwitcherActivationTracker::stop()
{
    m_subscription.reset();
}

void SwitcherActivationTracker::noteProcess(qint64 pid)
{
    // A window that names no process (-1) is no application to order by.
    if (pid <= 0 || pid > std::numeric_limits<std::int32_t>::max())
        return;
    // The range check above makes this narrowing lossless.
    m_history.note(static_cast<std::int32_t>(pid));
}

} // namespace ferrick::dock
