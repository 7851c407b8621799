#pragma once

#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace ferrick::platform {

/// The task-bar or dock button under the pointer: the client window whose
/// button it is and where the button lies.
struct DockIconHit {
    /// _NET_WM_PID of the client; none when it names none.
    std::optional<qint64> pid;
    QString wmInstance;
    QString wmClass;
    quint64 window = 0;
    /// The button, in desktop coordinates (the root window's: origin top left
    /// of the whole desktop, y down).
    QRect iconRect;

    /// The same button of the same application (another window of it shares a dock's button).
    bool sameButton(const DockIconHit &other) const
    {
        return pid == other.pid && wmInstance == other.wmInstance && wmClass == other.wmClass
            && iconRect == other.iconRect;
    }
};

/// The button under `pointer`: inside one of `docks` and inside a button's
/// rectangle (the first in list order); none elsewhere. Pure.
std::optional<DockIconHit> dockIconHitAt(const QPoint &pointer, const std::vector<QRect> &docks,
                                         const std::vector<DockIconHit> &buttons);

/// Follows the pointer over the desktop's dock or task bar: a hit is the
/// pointer inside a dock-type window and inside a client's published button
/// rectangle. Reports changes only (the first report of a run always), on
/// the main thread, until stopped. Main thread.
class DockIconTracker
{
public:
    using Handler = std::function<void(const std::optional<DockIconHit> &)>;
    virtual ~DockIconTracker() = default;
    DockIconTracker(const DockIconTracker &) = delete;
    DockIconTracker &operator=(const DockIconTracker &) = delete;

    /// False when it cannot follow the pointer (no display, no XInput2);
    /// nothing is reported then. A running tracker is stopped first.
    virtual bool start(Handler onChange) = 0;
    /// Nothing is reported after it returns, queued reports included.
    virtual void stop() = 0;

protected:
    DockIconTracker() = default;
};

} // namespace ferrick::platform
