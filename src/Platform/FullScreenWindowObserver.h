#pragma once

#include "FerrickCoreTypes/Geometry.h"
#include "FerrickCoreTypes/Signal.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace ferrick::platform {

/// The active window while it is in full-screen mode.
struct FullScreenWindow {
    /// The window's platform id (what a panel is kept above).
    quint64 window = 0;
    /// Where it lies, in the hub's screen coordinates.
    core::Rect frame;
    /// The display that holds the centre of the window; none when no
    /// connected display does.
    std::optional<quint32> displayNumber;

    friend bool operator==(const FullScreenWindow &, const FullScreenWindow &) = default;
};

/// Follows whether the active window of another application is in
/// full-screen mode, and where. Main thread only; handlers run on the main
/// thread and never block it.
class FullScreenWindowObserver
{
public:
    virtual ~FullScreenWindowObserver() = default;
    FullScreenWindowObserver(const FullScreenWindowObserver &) = delete;
    FullScreenWindowObserver &operator=(const FullScreenWindowObserver &) = delete;

    /// The active window while it is full screen; none when it is not, when
    /// nothing is active and before the first report.
    virtual std::optional<FullScreenWindow> activeFullScreenWindow() const = 0;
    /// Calls `handler` after `activeFullScreenWindow()` changed.
    [[nodiscard]] virtual core::Subscription observeChanges(std::function<void()> handler) = 0;

protected:
    FullScreenWindowObserver() = default;
};

} // namespace ferrick::platform
