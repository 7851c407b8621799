#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/shell/statusitem/StatusMenuBuilder.h"
#include "FerrickApp/shell/statusitem/StatusMenuPlace.h"

#include "FerrickCore/FeedbackReport.h"
#include "FerrickCore/WeakSelf.h"
#include "FerrickHub/SettingsSection.h"

#include <functional>
#include <memory>
#include <vector>

namespace ferrick::core {
class MenuBarIconSettings;
}
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::hub {
class HubSurfacePreferenceSettings;
class PanelStyleSettings;
} // namespace ferrick::hub
namespace ferrick::update {
class GentleUpdateReminder;
}

namespace ferrick::app {

class HubSurfaces;
class StatusItem;

/// The shell's status item: the tray icon and its menu (also the hub's
/// context menu), the panel style chosen from it, the feedback item and the
/// feedback report, and how the item looks (recording, limits, a meeting, a
/// waiting update). It offers the launch steps "panel style", "status item"
/// and "feedback item" and the teardown step "status item". Main thread only.
class StatusItemAssembly final
{
public:
    /// What the menu's own items do.
    struct Actions {
        std::function<void()> showOndrel;
        std::function<void(hub::SettingsSection)> openSettings;
        std::function<void()> quit;
    };
    struct Context {
        AppServices &services;
        HubSurfaces &surfaces;
        hub::HubSurfacePreferenceSettings &surfacePreference;
        core::MenuBarIconSettings &menuBarIcon;
        design::AccentStore &accentStore;
        update::GentleUpdateReminder &updateReminder;
        /// Asked for their menu items, the figures and meeting the item shows and
        /// the optional parts that are on, in list order.
        const std::vector<std::unique_ptr<FeatureAssembly>> &features;
        /// The permissions, whose states the feedback report lists; null before they start.
        std::function<PermissionFeature *()> permissions;
    };

    StatusItemAssembly(Context context, Actions actions);
    ~StatusItemAssembly();
    StatusItemAssembly(const StatusItemAssembly &) = delete;
    StatusItemAssembly &operator=(const StatusItemAssembly &) = delete;

    std::vector<FeatureStep> launchSteps();
    std::vector<FeatureStep> teardownSteps();

    StatusItem *statusItem() const { return m_statusItem.get(); }
    /// Null before the "status item" step.
    StatusMenuBuilder *statusMenu() const;
    /// The panel-style choice; null before the "panel style" step.
    hub::PanelStyleSettings *panelStyleSettings() const { return m_panelStyleSettings.get(); }

    /// Restyles the item for the recording state, the limits, a meeting and a waiting update.
    void applyPresentation(bool isRecording);
    /// The menu's panel-style choice ("notch" or "bubble"; anything else is
    /// ignored): stores it and, when it takes a restart, asks before restarting.
    void selectPanelStyle(const QString &raw);
    void refreshPanelStyleMenu();
    /// Opens the mail of "Send Feedback…" with the report.
    void sendFeedbackClicked();
    /// The diagnostic report the feedback mail carries.
    core::FeedbackReport currentFeedbackReport() const;
    /// The status menu at a point of the screen (the hub's secondary click).
    void showContextMenu(int x, int y, QWidget *window);
    /// Where a person finds the status menu now: the tray while a tray host
    /// shows the icon, the hub's surface otherwise.
    StatusMenuPlace menuPlace() const;
    /// The status menu while no tray shows it (the edge tab's menu carries its
    /// items then); null while the tray does.
    QMenu *menuWithoutTray() const;

private:
    void installPanelStyle();
    void installStatusItem();
    void installFeedbackMenuItem();

    Context m_context;
    Actions m_actions;
    core::WeakSelf<StatusItemAssembly> m_self;
    std::unique_ptr<hub::PanelStyleSettings> m_panelStyleSettings;
    std::unique_ptr<StatusItem> m_statusItem;
};

} // namespace ferrick::app
