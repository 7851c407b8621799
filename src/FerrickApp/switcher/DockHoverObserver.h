#pragma once

#include "FerrickDock/DockHoverGate.h"
#include "Platform/DockIconTracker.h"

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::app {

/// The dock previews' hover observer on this desktop: the dock tracker's
/// button under the pointer named as an application (its desktop-entry id
/// from the process, else WM_CLASS; the entry's Name). A button of no known
/// application reports none. Changes only; `start()` does nothing while
/// running or without the Accessibility grant. Main thread.
class DockHoverObserver final : public dock::DockHoverObserving
{
public:
    /// The application of a button's window: its id (none when unknown) and name.
    using Identify = std::function<std::pair<std::optional<QString>, QString>(const platform::DockIconHit &)>;

    DockHoverObserver(std::unique_ptr<platform::DockIconTracker> tracker, Identify identify,
                      std::function<bool()> isTrusted);
    ~DockHoverObserver() override;

    void start() override;
    void stop() override;
    bool isRunning() const { return m_running; }
    /// While this answers true (the preview panel shows), leaving the dock's
    /// buttons is not reported: the pointer is on its way to the panel, whose
    /// own pointer rule dismisses it. Coming back onto a button is reported.
    std::function<bool()> keepsHover;

    /// The hover a button stands for; none without an application id.
    static std::optional<dock::DockItemHover> hoverOf(const std::optional<platform::DockIconHit> &hit,
                                                      const Identify &identify);

private:
    void report(const std::optional<platform::DockIconHit> &hit);

    std::unique_ptr<platform::DockIconTracker> m_tracker;
    Identify m_identify;
    std::function<bool()> m_isTrusted;
    bool m_running = false;
    bool m_reported = false;
    std::optional<dock::DockItemHover> m_last;
};

} // namespace ferrick::app
