#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include "FerrickHub/SettingsSection.h"
#include "FerrickSettings/SettingsView.h"

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::core {
class HotkeyRouter;
class MenuBarIconSettings;
class ShortcutCatalog;
class VersionBannerSettings;
} // namespace ferrick::core
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::hub {
class FullScreenVisibilitySettings;
class HubOpenSettings;
class HubPanelModel;
class ModuleAvailabilityStore;
class ModuleShutdownConfirmation;
class NotchSwipeGestureSettings;
class PanelStyleSettings;
class ScreenSelectionSettings;
} // namespace ferrick::hub

namespace ferrick::app {

class HubSurfaces;
struct SettingsFeature;

/// The hub panel's settings page: its services (shortcut recorders, arrival
/// checks, launch at login), built by the launch step "settings page", and the
/// view every drawing of the page binds, gathered afresh from the shell's
/// settings and every feature. Main thread only.
class SettingsPageAssembly final
{
public:
    struct Context {
        AppServices &services;
        HubSurfaces &surfaces;
        hub::HubPanelModel &panel;
        hub::ModuleAvailabilityStore &moduleAvailability;
        hub::ModuleShutdownConfirmation &moduleShutdown;
        core::ShortcutCatalog &shortcutCatalog;
        design::AccentStore &accentStore;
        hub::HubOpenSettings &hubOpen;
        hub::FullScreenVisibilitySettings &fullScreenVisibility;
        hub::ScreenSelectionSettings &screenSelection;
        hub::NotchSwipeGestureSettings &swipeGesture;
        core::VersionBannerSettings &versionBanner;
        core::MenuBarIconSettings &menuBarIcon;
        /// Asked for their sections and shortcut recorders, in list order.
        const std::vector<std::unique_ptr<FeatureAssembly>> &features;
        /// The panel-style choice; null before its launch step.
        std::function<hub::PanelStyleSettings *()> panelStyle;
        /// The global shortcuts; null once teardown released them.
        std::function<core::HotkeyRouter *()> hotkeyRouter;
        /// Whether the key grab runs, which takes shortcuts from whichever program is in front.
        std::function<bool()> shortcutsArrive;
        std::function<void()> quit;
        /// Without a tray host: how to reach the status menu instead; none with one.
        std::function<std::optional<QString>()> statusMenuWithoutTray;
    };

    explicit SettingsPageAssembly(Context context);
    ~SettingsPageAssembly();
    SettingsPageAssembly(const SettingsPageAssembly &) = delete;
    SettingsPageAssembly &operator=(const SettingsPageAssembly &) = delete;

    /// "settings page".
    std::vector<FeatureStep> launchSteps();

    /// The page's services; null before the "settings page" step.
    SettingsFeature *feature() const { return m_feature.get(); }
    /// Everything the settings pages bind, built anew each time the page is drawn.
    settings::SettingsView currentView();

private:
    void prepare();

    Context m_context;
    std::shared_ptr<SettingsPageAssembly *> m_alive;
    std::unique_ptr<SettingsFeature> m_feature;
};

} // namespace ferrick::app
