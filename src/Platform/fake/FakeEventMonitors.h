/*
 * Lets a test play the part of the desktop's mouse, activation, menu and Escape events. The
 * observing functions connect a handler to a signal and return its subscription; the sending
 * functions build an event and emit it on that signal, with no queue of their own. The
 * front-application fake also remembers the last pid, and the Escape path carries an answer back
 * from the handlers to the sender. The counts read the signals' connections, so a test can check
 * who is subscribed.
 */
#pragma once

#include "Platform/FrontApplicationObserver.h"
#include "Platform/GlobalEventMonitor.h"
#include "Platform/LocalEventMonitor.h"

namespace ferrick::platform {

/// Global mouse-downs a test sends.
class FakeGlobalEventMonitor final : public GlobalEventMonitor
{
public:
    FakeGlobalEventMonitor() = default;
    bool isAvailable() const override { return true; }
    [[nodiscard]] core::Subscription observeMouseDown(std::function<void(const GlobalMouseEvent &)> handler) override
    {
        return m_mouseDown.connect(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeMouseMoved(std::function<void(const GlobalMouseEvent &)> handler) override
    {
        return m_mouseMoved.connect(std::move(handler));
    }
    /// `serverTime` 0: the time is unknown.
    void sendMouseDown(core::Point location, int button = 1, std::uint32_t serverTime = 0)
    {
        m_mouseDown.emit(GlobalMouseEvent{button, location, serverTime});
    }
    // A move has no button, so it carries 0, and its time is left at the event type's own default.
    void sendMouseMoved(core::Point location) { m_mouseMoved.emit(GlobalMouseEvent{0, location}); }
    std::size_t observerCount() const { return m_mouseDown.connectionCount(); }
    std::size_t moveObserverCount() const { return m_mouseMoved.connectionCount(); }

private:
    core::Signal<const GlobalMouseEvent &> m_mouseDown;
    core::Signal<const GlobalMouseEvent &> m_mouseMoved;
};

/// Application activations a test sends.
class FakeFrontApplicationObserver final : public FrontApplicationObserver
{
public:
    FakeFrontApplicationObserver() = default;
    [[nodiscard]] core::Subscription observeActivation(std::function<void(qint64)> handler) override
    {
        return m_activated.connect(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeTimedActivation(std::function<void(const FrontActivation &)> handler) override
    {
        return m_timedActivated.connect(std::move(handler));
    }
    // Empty until activate() or setFrontApplication() has given a pid.
    std::optional<qint64> frontApplication() const override { return m_front; }
    /// `serverTime` 0: the time is unknown; `window` 0: the window is unknown.
    void activate(qint64 pid, std::uint32_t serverTime = 0, quint64 window = 0)
    {
        // Stored before the emits, so a handler that calls frontApplication() gets the new pid.
        m_front = pid;
        // Plain observers are told before timed ones. The pid is not compared with the previous
        // one, so activating the same application twice reports twice.
        m_activated.emit(pid);
        m_timedActivated.emit(FrontActivation{pid, serverTime, window});
    }
    /// An application in front before anyone listened (no report).
    void setFrontApplication(std::optional<qint64> pid) { m_front = pid; }
    // Adds up both signals: a client with one plain and one timed subscription counts as 2.
    std::size_t observerCount() const { return m_activated.connectionCount() + m_timedActivated.connectionCount(); }

private:
    core::Signal<qint64> m_activated;
    core::Signal<const FrontActivation &> m_timedActivated;
    std::optional<qint64> m_front;
};

/// Local mouse-downs, menu tracking and Escape presses a test sends.
class FakeLocalEventMonitor final : public LocalEventMonitor
{
public:
    FakeLocalEventMonitor() = default;
    [[nodiscard]] core::Subscription observeMouseDown(std::function<void(const LocalMouseEvent &)> handler) override
    {
        return m_mouseDown.connect(std::move(handler));
    }
    [[nodiscard]] core::Subscription observeMenuTracking(std::function<void(bool)> handler) override
    {
        return m_menu.connect(std::move(handler));
    }
    [[nodiscard]] core::Subscription interceptEscape(std::function<bool()> handler) override
    {
        // Calls the handler before looking at the earlier answer, so `||` cannot skip it. If one
        // interceptor returns true and the next returns false, the second still runs and the
        // result is false || true, which stays true.
        return m_escape.connect([handler](bool &swallowed) { swallowed = handler() || swallowed; });
    }
    void sendMouseDown(const void *window, core::Point location = {}, int button = 1)
    {
        // The window pointer is passed on as an identity and is not dereferenced here.
        m_mouseDown.emit(LocalMouseEvent{button, window, location});
    }
    void menuBegan() { m_menu.emit(true); }
    void menuEnded() { m_menu.emit(false); }
    /// An Escape pressed in one of our windows; true when an interceptor swallowed it.
    bool pressEscape()
    {
        // The interceptors share this variable by reference. It starts false, so with no
        // interceptor connected the press counts as not swallowed.
        bool swallowed = false;
        m_escape.emit(swallowed);
        return swallowed;
    }
    std::size_t mouseObserverCount() const { return m_mouseDown.connectionCount(); }
    std::size_t menuObserverCount() const { return m_menu.connectionCount(); }
    std::size_t escapeInterceptorCount() const { return m_escape.connectionCount(); }

private:
    core::Signal<const LocalMouseEvent &> m_mouseDown;
    core::Signal<bool> m_menu;
    core::Signal<bool &> m_escape;
};

} // namespace ferrick::platform
