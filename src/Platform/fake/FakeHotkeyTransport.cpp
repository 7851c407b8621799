/*
 * Stands in for a key event source that may be used from several threads. start() stores the
 * callbacks, send() and interrupt() call them on the caller's thread, and stop() drops them along
 * with events still queued. One mutex guards the state, and it is released before a callback runs,
 * so callbacks can call back into the transport.
 */
#include "Platform/fake/FakeHotkeyTransport.h"

namespace ferrick::platform {

bool FakeHotkeyTransport::start(Handler handler, Interrupted interrupted)
{
    std::lock_guard lock(m_lock);
    // Counts attempts, including those that fail or find the transport already running.
    ++m_startCount;
    // Tested before m_canStart: a running transport answers true and keeps its first handlers,
    // even after setCanStart(false).
    if (m_running)
        return true;
    if (!m_canStart)
        return false;
    m_handler = std::move(handler);
    m_interrupted = std::move(interrupted);
    m_running = true;
    return true;
}

void FakeHotkeyTransport::stop()
{
    Handler handler;
    Interrupted interrupted;
    std::lock_guard lock(m_lock);
    // Stopping an idle transport is not counted, though the rest of the cleanup still happens.
    if (m_running)
        ++m_stopCount;
    m_running = false;
    // Destroyed after the lock is released, outside any caller's frame that may hold them.
    handler = std::exchange(m_handler, nullptr);
    interrupted = std::exchange(m_interrupted, nullptr);
    m_unhanded.clear();
}

std::vector<core::HotkeyKeyEvent> FakeHotkeyTransport::stopHandingOver()
{
    std::vector<core::HotkeyKeyEvent> unhanded;
    std::function<void()> during;
    {
        std::lock_guard lock(m_lock);
        // Taken before stop(), which clears m_unhanded and would lose these events.
        unhanded = std::exchange(m_unhanded, {});
        // Swapped for null, so the action runs for one hand-over and must be set again for
        // another.
        during = std::exchange(m_duringHandOver, nullptr);
    }
    // Called with the lock released, since stop() locks the same non-recursive mutex.
    stop();
    if (during)
        during();
    return unhanded;
}

void FakeHotkeyTransport::setDuringHandOver(std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    m_duringHandOver = std::move(action);
}

void FakeHotkeyTransport::queueUnhanded(const core::HotkeyKeyEvent &event)
{
    std::lock_guard lock(m_lock);
    m_unhanded.push_back(event);
}

void FakeHotkeyTransport::setClaimedChords(std::vector<core::HotkeyChord> chords)
{
    std::lock_guard lock(m_lock);
    m_chords = std::move(chords);
    ++m_claimCount;
}

void FakeHotkeyTransport::setCanStart(bool canStart)
{
    std::lock_guard lock(m_lock);
    m_canStart = canStart;
}

std::optional<core::HotkeyDisposition> FakeHotkeyTransport::send(const core::HotkeyKeyEvent &event)
{
    Handler handler;
    {
        std::lock_guard lock(m_lock);
        if (!m_running)
            return std::nullopt;
        // Copied so that the call below runs unlocked; the copy also stays valid if the handler
        // itself calls stop().
        handler = m_handler;
    }
    return handler(event);
}

void FakeHotkeyTransport::interrupt()
{
    Interrupted interrupted;
    {
        std::lock_guard lock(m_lock);
        if (!m_running)
            return;
        interrupted = m_interrupted;
    }
    if (interrupted)
        interrupted();
}

bool FakeHotkeyTransport::isRunning() const
{
    std::lock_guard lock(m_lock);
    return m_running;
}

int FakeHotkeyTransport::startCount() const
{
    std::lock_guard lock(m_lock);
    return m_startCount;
}

int FakeHotkeyTransport::stopCount() const
{
    std::lock_guard lock(m_lock);
    return m_stopCount;
}

int FakeHotkeyTransport::claimCount() const
{
    std::lock_guard lock(m_lock);
    return m_claimCount;
}

std::vector<core::HotkeyChord> FakeHotkeyTransport::claimedChords() const
{
    std::lock_guard lock(m_lock);
    return m_chords;
}

} // namespace ferrick::platform
