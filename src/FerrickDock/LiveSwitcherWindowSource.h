#pragma once

#include "FerrickDock/SwitcherWindowListing.h"

#include <QRect>
#include <QtGlobal>

#include <functional>

namespace ferrick::platform {
struct ClientWindow;
class ApplicationDirectory;
class RunningWindowList;
} // namespace ferrick::platform

namespace ferrick::dock {

/// The switchable windows of the desktop, from the window manager's lists:
/// regular windows (normal or dialog, not kept off the task bar) of other
/// processes, at least 40 × 40, front to back. A window is on screen when it
/// is viewable, not iconified and on the current desktop (or on all). An
/// untitled window (no name, or only white space) is kept only on screen and
/// only when both sides are at least 60 and one is at least 100 (smaller ones
/// are palettes and splash screens); a window on screen that meets no display
/// in a positive area is left out. The application's name and desktop-entry
/// id come from the application directory, else from WM_CLASS. Main thread.
class LiveSwitcherWindowSource final : public SwitcherWindowListing
{
public:
    static constexpr int minSide = 40;
    static constexpr int untitledMinSide = 60;
    static constexpr int untitledPanelSide = 100;
    /// The displays' frames, in the windows' desktop coordinates; empty turns the display rule off.
    using Displays = std::function<std::vector<QRect>()>;

    LiveSwitcherWindowSource(const platform::RunningWindowList &windows, platform::ApplicationDirectory *applications,
                             qint64 ownPid, Displays displays = {});
    std::vector<SwitcherWindow> windows() override;
    /// The desktop-entry id (none when unknown) and name of a window's application.
    std::pair<std::optional<QString>, QString> identify(const platform::ClientWindow &client) const;

    /// The filter over a snapshot, front to back; pure.
    static std::vector<SwitcherWindow> candidates(const std::vector<platform::ClientWindow> &frontToBack,
                                                  std::optional<qint64> currentDesktop, qint64 ownPid,
                                                  const std::function<std::pair<std::optional<QString>, QString>(
                                                      const platform::ClientWindow &)> &identify,
                                                  const std::vector<QRect> &displays = {});

private:
    const platform::RunningWindowList &m_windows;
    platform::ApplicationDirectory *m_applications;
    qint64 m_ownPid;
    Displays m_displays;
};

} // namespace ferrick::dock
