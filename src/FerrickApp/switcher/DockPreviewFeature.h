#pragma once

#include "FerrickCoreTypes/Signal.h"
#include "FerrickDock/DockCacheWarmer.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ferrick::platform {
struct ClientWindow;
}
namespace ferrick::dock {
class DockCacheWarmer;
class DockPreviewController;
class DockTestChannel;
class DockThumbnailDiskStore;
class LiveWindowCapturer;
class MainQueueHoverDelayScheduling;
class SwitcherAppIcon;
class WindowSwitcherController;
struct DockWindow;
struct SwitcherWindow;
} // namespace ferrick::dock

namespace ferrick::app {

class DockHoverObserver;
class DockPreviewPanel;
class FeatureShell;
struct AppServices;

/// The on-disk thumbnail store the application keeps behind the capturer's memory.
namespace DockThumbnailPersistence {
/// 64 files, one day, password managers kept off the disk; none without a
/// folder (`directory`, else the bundle's folder under the cache home).
std::unique_ptr<dock::DockThumbnailDiskStore> makeStore(const std::optional<QString> &bundleID,
                                                        const std::optional<QString> &directory);
} // namespace DockThumbnailPersistence

/// Dock previews in the running Ondrel: the thumbnail store behind the shared
/// capturer, the hover observer over the desktop's dock, the preview
/// controller and its panel, the cache warmer (held while the welcome asks),
/// and the dock test channel when armed. Built by the switcher's assembly,
/// which owns the capturer and the raiser. Main thread.
class DockPreviewFeature final
{
public:
    struct Context {
        AppServices &services;
        FeatureShell &shell;
        dock::LiveWindowCapturer &capturer;
        /// The application of a client window: desktop-entry id (none when unknown) and name.
        std::function<std::pair<std::optional<QString>, QString>(const platform::ClientWindow &)> identify;
        /// Raises a window picked in the panel (off the main thread, in order).
        std::function<void(const dock::SwitcherWindow &)> raise;
        /// The switcher's controller, while there is one (the warmer serves it too).
        std::function<dock::WindowSwitcherController *()> switcher;
        /// Program icons, shared with the switcher's ribbon; none gives the generic symbol.
        dock::SwitcherAppIcon *icons = nullptr;
    };

    DockPreviewFeature();
    ~DockPreviewFeature();
    DockPreviewFeature(const DockPreviewFeature &) = delete;
    DockPreviewFeature &operator=(const DockPreviewFeature &) = delete;

    /// The "dock previews" step: store, observer, controller, panel, channel.
    void start(Context context);
    /// The "thumbnail cache warmer" step.
    void startWarmer();
    void stop();
    /// The Previews module: off turns Dock previews' switch off, stops the
    /// observer and clears; on again leaves them off until the person turns them on.
    void setModuleAllowed(bool allowed);
    /// Re-reads the grants (the permission coordinator changed).
    void refreshGrants();

    /// The welcome holds the warmer while it shows (except on its try-it steps).
    dock::DockWarmHold &welcomeHold() { return m_welcomeHold; }
    dock::DockPreviewController *controller() const { return m_controller.get(); }
    DockPreviewPanel *panel() const { return m_panel.get(); }

    /// The icon of a window's program: the window's own, else its entry's
    /// theme icon, else the generic symbol. A window's own icon read later
    /// redraws the panel.
    QImage appIcon(const dock::DockWindow &window) const;
    /// The switcher's view of a dock window, for raising it and finding its icon.
    static dock::SwitcherWindow switcherWindow(const dock::DockWindow &window);

private:
    bool isGranted(int kind) const;

    std::optional<Context> m_context;
    std::unique_ptr<dock::MainQueueHoverDelayScheduling> m_delayScheduler;
    std::unique_ptr<dock::MainQueueHoverDelayScheduling> m_deadlineScheduler;
    std::unique_ptr<dock::MainQueueHoverDelayScheduling> m_warmScheduler;
    std::unique_ptr<dock::MainQueueHoverDelayScheduling> m_warmDeadlineScheduler;
    std::unique_ptr<DockHoverObserver> m_observer;
    std::unique_ptr<dock::DockPreviewController> m_controller;
    std::unique_ptr<DockPreviewPanel> m_panel;
    std::unique_ptr<dock::DockTestChannel> m_channel;
    std::unique_ptr<dock::DockCacheWarmer> m_warmer;
    dock::DockWarmHold m_welcomeHold;
    /// Screen Recording as granted at launch: a grant given later waits for a relaunch.
    bool m_screenRecordingAtLaunch = false;
    bool m_moduleAllowed = true;
    core::Subscription m_grants;
    core::Subscription m_icons;
};

} // namespace ferrick::app
