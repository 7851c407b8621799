#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"

#include <functional>

namespace ferrick::platform {

/// A mouse-down delivered to one of our own windows.
struct LocalMouseEvent {
    int button = 1;
    /// Identifies the window the event went to (compare with a panel's id).
    const void *window = nullptr;
    core::Point locationInWindow;
};

/// Application-local event observation (a Qt event filter over the whole
/// application) and the application's menu tracking. Main thread only.
class LocalEventMonitor
{
public:
    virtual ~LocalEventMonitor() = default;
    LocalEventMonitor(const LocalEventMonitor &) = delete;
    LocalEventMonitor &operator=(const LocalEventMonitor &) = delete;

    /// Sees each mouse-down before it is delivered; the event always goes on.
    [[nodiscard]] virtual core::Subscription observeMouseDown(std::function<void(const LocalMouseEvent &)> handler) = 0;
    /// A menu of the application started (true) or ended (false) tracking.
    [[nodiscard]] virtual core::Subscription observeMenuTracking(std::function<void(bool began)> handler) = 0;
    /// Asks `handler` about each Escape press that reaches one of our windows,
    /// before any widget, key handler or shortcut of the window sees it; when
    /// it answers true the press is swallowed and goes no further. It may be
    /// asked more than once about one press (the shortcut check comes first).
    [[nodiscard]] virtual core::Subscription interceptEscape(std::function<bool()> handler) = 0;

protected:
    LocalEventMonitor() = default;
};

} // namespace ferrick::platform
