#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "Platform/LocalEventMonitor.h"

#include <functional>
#include <optional>

namespace ferrick::hub {

/// How a LocalClickMonitor installs and removes its application-local monitor.
struct LocalEventMonitorDriver {
    /// Installs a mouse-down monitor; an inactive subscription means none.
    std::function<core::Subscription(std::function<void(const platform::LocalMouseEvent &)>)> add;

    /// The driver over a platform monitor (which must outlive it).
    static LocalEventMonitorDriver live(platform::LocalEventMonitor &monitor)
    {
        return {[&monitor](std::function<void(const platform::LocalMouseEvent &)> handler) {
            return monitor.observeMouseDown(std::move(handler));
        }};
    }
};

/// One application-local mouse-down monitor, installed and removed in one place.
/// At most one is installed: a second install() keeps the first handler.
class LocalClickMonitor
{
public:
    explicit LocalClickMonitor(LocalEventMonitorDriver driver)
        : m_driver(std::move(driver))
    {
    }

    void install(std::function<void(const platform::LocalMouseEvent &)> handler)
    {
        if (m_token.isActive())
            return;
        m_token = m_driver.add(std::move(handler));
    }
    void remove() { m_token.reset(); }
    bool isInstalled() const { return m_token.isActive(); }

private:
    LocalEventMonitorDriver m_driver;
    core::Subscription m_token;
};

} // namespace ferrick::hub
