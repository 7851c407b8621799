/*
 * Ties menu reads and presses to a worker through a map holding one source per application. A read
 * creates and stores a source, and a press looks that source up again, so it needs an earlier read
 * of the same identity with no forget() in between. The map is touched only by the caller's thread
 * and not by the jobs queued here, so it has no lock.
 */
#include "FerrickHub/LiveMenuSearchContext.h"

#include "Platform/MainQueue.h"
#include "Platform/MenuAXSource.h"
#include "Platform/MenuAccessibility.h"

#include <chrono>

namespace ferrick::hub {

namespace {

// A steady clock does not jump when the system time is changed; only differences between its
// values mean anything.
double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

LiveMenuSearchContext::LiveMenuSearchContext(platform::MenuAccessibility &accessibility,
                                             platform::MainQueue &mainQueue, std::function<double()> now)
    : m_accessibility(accessibility)
    , m_mainQueue(mainQueue)
    , m_now(now ? std::move(now) : std::function<double()>(steadySeconds))
    , m_worker(mainQueue)
{
}

LiveMenuSearchContext::~LiveMenuSearchContext() = default;

std::shared_ptr<MenuReadCancellation> LiveMenuSearchContext::read(const AppIdentity &app,
                                                                  std::function<void(MenuReadResult)> done)
{
    // The start time goes along with the pid because the system can give a finished process's pid
    // to a new one.
    std::shared_ptr<platform::MenuAXSource> source = m_accessibility.source(app.pid, app.startTime);
    // Stored before the read is queued, so the map and the worker share ownership: a newer read or
    // forget() drops only the map's reference.
    m_sources[app] = source;
    return m_worker.read(std::move(source), MenuReadLimits::standard(), m_now, std::move(done));
}

void LiveMenuSearchContext::press(const AppIdentity &app, const MenuItemEntry &entry,
                                  std::function<void(MenuPressOutcome)> done)
{
    const auto it = m_sources.find(app);
    if (it == m_sources.end()) {
        // Posted instead of called directly, so `done` does not run inside press() on this path
        // either.
        m_mainQueue.post([done = std::move(done)] { done(MenuPressOutcome::Failed); });
        return;
    }
    m_worker.press(it->second, entry, std::move(done));
}

void LiveMenuSearchContext::forget()
{
    m_sources.clear();
}

void LiveMenuSearchContext::probeAccessibility()
{
    m_worker.run([accessibility = &m_accessibility] { accessibility->probe(); });
}

void LiveMenuSearchContext::turnOnAccessibility(std::function<void(bool turnedOn)> done)
{
    // The second probe comes before the post, so availability has been asked again by the time
    // `done` runs.
    m_worker.run([accessibility = &m_accessibility, queue = &m_mainQueue, done = std::move(done)] {
        const bool turnedOn = accessibility->turnOnForSession();
        accessibility->probe();
        queue->post([done, turnedOn] { done(turnedOn); });
    });
}

bool LiveMenuSearchContext::isAccessibilityAvailable() const
{
    return m_accessibility.isAvailable();
}

} // namespace ferrick::hub
