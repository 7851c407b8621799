#pragma once

#include <QRect>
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
    /// The X window id of the client.
    quint64 windowId = 0;
    /// _NET_WM_NAME, else WM_NAME; empty when the window names none.
    QString title;
    /// The window with its decorations, in desktop coordinates (the root
    /// window's: origin at the top left of the whole desktop, y down).
    QRect frame;
    /// _NET_WM_DESKTOP; `allDesktops` for a window shown on every desktop;
    /// none when the window names none.
    std::optional<qint64> desktop;
    /// Iconified (_NET_WM_STATE_HIDDEN).
    bool isHidden = false;
    /// Mapped and visible as far as the server is concerned.
    bool isViewable = false;
    static constexpr qint64 allDesktops = 0xFFFFFFFF;
    /// Viewable, not iconified, and on `currentDesktop` or on all (a window or
    /// desktop that is not known counts as here).
    bool isOnScreen(std::optional<qint64> currentDesktop) const
    {
        const bool here = !currentDesktop || !desktop || *desktop == *currentDesktop || *desktop == allDesktops;
        return isViewable && !isHidden && here;
    }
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
    /// The client windows from the front to the back of the stack; by default
    /// the client list reversed (the manager's stacking list is bottom first).
    /// Never blocks on the display; safe from any thread.
    virtual std::vector<ClientWindow> windowsFrontToBack() const
    {
        std::vector<ClientWindow> windows = clientWindows();
        return {windows.rbegin(), windows.rend()};
    }
    /// The desktop shown now (_NET_CURRENT_DESKTOP); none when not published.
    virtual std::optional<qint64> currentDesktop() const { return std::nullopt; }

protected:
    RunningWindowList() = default;
};

} // namespace ferrick::platform
