#pragma once

#include "FerrickHub/AppIdentity.h"
#include "FerrickHub/MenuReadWorker.h"

#include <functional>
#include <map>
#include <memory>

namespace ferrick::platform {
class MainQueue;
class MenuAccessibility;
class MenuAXSource;
} // namespace ferrick::platform

namespace ferrick::hub {

/// The live side of menu search: a fresh source for each read of an
/// application, kept (the last one per application) so that the entries it
/// read stay pressable, and the worker that reads and presses off the main
/// thread. Main thread only.
class LiveMenuSearchContext final
{
public:
    /// `accessibility` and `mainQueue` must outlive the context; `now` is a
    /// monotonic clock in seconds (the steady clock by default).
    LiveMenuSearchContext(platform::MenuAccessibility &accessibility, platform::MainQueue &mainQueue,
                          std::function<double()> now = {});
    ~LiveMenuSearchContext();
    LiveMenuSearchContext(const LiveMenuSearchContext &) = delete;
    LiveMenuSearchContext &operator=(const LiveMenuSearchContext &) = delete;

    /// Reads `app`'s menus with the standard limits through a new source
    /// that replaces the application's earlier one; `done` on the main thread
    /// unless cancelled first.
    std::shared_ptr<MenuReadCancellation> read(const AppIdentity &app, std::function<void(MenuReadResult)> done);
    /// Presses `entry` through the source that last read `app`; Failed when
    /// there is none. `done` on the main thread.
    void press(const AppIdentity &app, const MenuItemEntry &entry, std::function<void(MenuPressOutcome)> done);
    /// Drops every kept source.
    void forget();
    /// Asks, off the main thread, whether the accessibility service answers.
    void probeAccessibility();
    /// Off the main thread, turns the session's accessibility on and asks
    /// again; `done` on the main thread with whether it was off before.
    void turnOnAccessibility(std::function<void(bool turnedOn)> done);
    bool isAccessibilityAvailable() const;

private:
    platform::MenuAccessibility &m_accessibility;
    platform::MainQueue &m_mainQueue;
    std::function<double()> m_now;
    std::map<AppIdentity, std::shared_ptr<platform::MenuAXSource>> m_sources;
    /// Last: its destructor lets queued work end before the rest goes.
    MenuReadWorker m_worker;
};

} // namespace ferrick::hub
