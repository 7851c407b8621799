#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"

#include <cstdint>
#include <functional>

namespace ferrick::platform {

/// A mouse button pressed anywhere on the desktop.
struct GlobalMouseEvent {
    /// 1 left, 2 middle, 3 right, others as the server numbers them.
    int button = 1;
    /// The pointer in the hub's screen coordinates.
    core::Point location;
    /// The display server's time of the press in milliseconds (it wraps; 0:
    /// unknown): the report can arrive after later events of other sources.
    std::uint32_t serverTime = 0;
};

/// Listen-only observation of input outside our own windows' event handling
/// (the desktop, other applications). Handlers run on the main thread; an
/// observer that cannot listen (no display, no XInput2) reports `isAvailable()`
/// false and never calls back.
class GlobalEventMonitor
{
public:
    virtual ~GlobalEventMonitor() = default;
    GlobalEventMonitor(const GlobalEventMonitor &) = delete;
    GlobalEventMonitor &operator=(const GlobalEventMonitor &) = delete;

    virtual bool isAvailable() const = 0;
    /// Mouse-down of any button; the subscription ends the observation.
    [[nodiscard]] virtual core::Subscription observeMouseDown(std::function<void(const GlobalMouseEvent &)> handler) = 0;
    /// Pointer moves (`button` 0), coalesced to the latest position; the
    /// subscription ends the observation. By default nothing is reported.
    [[nodiscard]] virtual core::Subscription observeMouseMoved(std::function<void(const GlobalMouseEvent &)> handler)
    {
        (void)handler;
        return {};
    }

protected:
    GlobalEventMonitor() = default;
};

} // namespace ferrick::platform
