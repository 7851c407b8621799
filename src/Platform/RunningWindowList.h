#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ferrick::platform {

/// One top-level window the window manager lists as a client.
struct ClientWindow {
    /// The owning process (_NET_WM_PID); none when the window names none.
    std::optional<qint64> pid;
    /// WM_CLASS: the instance name and the class name (either may be empty).
    QString wmInstance;
    QString wmClass;
    /// A window a person works in: a normal window that is not kept off the
    /// task bar (docks, panels, desktop and tray windows are not).
    bool isRegular = false;
    friend bool operator==(const ClientWindow &, const ClientWindow &) = default;
};

/// The windows of the running applications, as the window manager lists them.
class RunningWindowList
{
public:
    virtual ~RunningWindowList() = default;
    RunningWindowList(const RunningWindowList &) = delete;
    RunningWindowList &operator=(const RunningWindowList &) = delete;

    /// The client windows in the window manager's order; empty when no window
    /// manager publishes a list. Never blocks on the display. Main thread.
    virtual std::vector<ClientWindow> clientWindows() const = 0;

protected:
    RunningWindowList() = default;
};

} // namespace ferrick::platform
