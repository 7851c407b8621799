#pragma once

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickApp/shell/HubSurfaces.h"

#include "FerrickHub/HubPanelFeatures.h"
#include "FerrickHub/HubSurfaceInteractive.h"
#include "FerrickHub/HubTab.h"
#include "FerrickHub/ModuleActivity.h"
#include "FerrickHub/SettingsSection.h"
#include "FerrickUpdate/UpdateActivity.h"

#include <QString>
#include <QStringList>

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
class HubSurfacePreferenceSettings;
class ModuleAvailabilityStore;
class ModuleRuntime;
class ModuleShutdownConfirmation;
class NotchSwipeGestureSettings;
class ScreenSelectionSettings;
} // namespace ferrick::hub
namespace ferrick::update {
class GentleUpdateReminder;
}

namespace ferrick::app {

class FacesTestChannel;
class LiveBindingsStore;
class SettingsPageAssembly;
class StatusItemAssembly;

/// The composition root of a normal run. The constructor builds the settings
/// every feature shares, the shell's own holders (the hub surfaces, the status
/// item, the settings page) and the feature assemblies, and starts nothing;
/// launching (`applicationDidFinishLaunching`) runs the one ordered list of
/// launch steps that the holders and assemblies offer, and
/// `applicationWillTerminate` the teardown steps. The delegate is the
/// assemblies' `FeatureShell`: what they all share, answered by the holders.
/// Each feature's objects live in its assembly and stay absent when the
/// feature could not start. Main thread only.
class AppDelegate final : public FeatureShell
{
public:
    /// One named step of launching or teardown.
    using Step = FeatureStep;

    explicit AppDelegate(AppServices services);
    ~AppDelegate() override;

    /// The launch steps, in order; each runs once.
    std::vector<Step> launchSteps();
    /// The teardown steps, in order; a step whose feature is absent does nothing.
    std::vector<Step> teardownSteps();

    /// Runs the launch steps; after the last one, in a build that allows test
    /// channels with launchSnapshotArmingKey() set, writes the launch snapshot
    /// {"launched": true, "pid", "steps"} to launchSnapshotPath(pid).
    void applicationDidFinishLaunching();
    /// "version banner": the surface, its content and the banner are up; the
    /// windows shown so far are presented (AppServices::presentShownWindows)
    /// before the next step.
    static QString lastStepBeforeTheGlance() { return QStringLiteral("version banner"); }
    void applicationWillTerminate();
    /// "FKTestLaunchControl"
    static QString launchSnapshotArmingKey() { return QStringLiteral("FKTestLaunchControl"); }
    /// "<temp>/ferrick-test-launch-<pid>.json": one per process, so two Ondrels
    /// started by one test each report their own launch.
    static QString launchSnapshotPath(qint64 pid);
    /// The names of the steps run so far, launch and teardown, in order.
    const QStringList &stepLog() const { return m_stepLog; }

    /// What of the hub this build offers (the modules whose features are wired in).
    static hub::HubPanelFeatures hubPanelFeatures();

    // The shell's own holders.
    HubSurfaces &hubSurfaces() { return *m_surfaces; }
    StatusItemAssembly &statusItemAssembly() { return *m_statusItem; }
    SettingsPageAssembly &settingsPage() { return *m_settingsPage; }
    hub::ScreenSelectionSettings &screenSelectionSettings() { return *m_screenSelectionSettings; }
    /// The feature assembly of type `A` (every assembly exists for the delegate's life).
    template<typename A>
    A *assembly() const
    {
        for (const std::unique_ptr<FeatureAssembly> &candidate : m_assemblies)
            if (auto *found = dynamic_cast<A *>(candidate.get()))
                return found;
        return nullptr;
    }

    /// Opens the hub panel on the settings page at `section` (the status menu's Settings item).
    void openSettings(hub::SettingsSection section);
    /// Opens the hub panel on its Permissions tab (Ondrel's permission settings).
    void openPermissionSettings() { showTab(hub::HubTab::Permissions); }
    /// Restarts Ondrel so a fresh Screen Recording grant takes effect: marks
    /// the restart as made for a grant, starts the relaunch and quits; when
    /// the relaunch cannot start the mark is withdrawn, the failure logged,
    /// and Ondrel keeps running. For the welcome's Screen Recording step.
    void relaunchForScreenRecordingGrant();
    /// What is running now that a module switch-off or an update's relaunch
    /// would stop (a dictation recording).
    hub::ModuleActivity moduleActivity() const { return activity().modules; }

    // FeatureShell: what the assemblies share.
    core::GlanceState &glanceState() override { return m_surfaces->glanceState(); }
    void applyGlance() override { m_surfaces->applyGlance(); }
    void flashWithText(const QString &text, double durationSeconds) override;
    void flashWithTapAction(const QString &text, std::function<void()> action) override;
    void applyStatusItemPresentation(bool isRecording) override;
    std::shared_ptr<hub::MountableHubSurface> sharedPrimarySurface() override;
    void showOnAnchor(const QString &text) override { m_surfaces->showOnAnchor(text); }
    std::vector<hub::MountableHubSurface *> surfaces() const override { return m_surfaces->surfaces(); }
    core::HubSurfaceID activeSurfaceKind() const override { return m_surfaces->activeSurfaceKind(); }
    hub::HubPanelModel &hubPanelModel() override { return *m_hubPanelModel; }
    hub::ModuleAvailabilityStore &moduleAvailability() override { return *m_moduleAvailability; }
    bool panelIsOpen() const override { return m_surfaces->panelIsOpen(); }
    void presentHubPanel() override { m_surfaces->presentPanel(); }
    void dismissHubPanel() override { m_surfaces->dismissPanel(); }
    void toggleHubPanel() override { m_surfaces->togglePanel(); }
    void showTab(hub::HubTab tab) override;
    core::HotkeyRouter *hotkeyRouter() override { return m_hotkeyRouter.get(); }
    core::ShortcutCatalog &shortcutCatalog() override { return *m_shortcutCatalog; }
    LiveBindingsStore &liveBindings() override { return *m_liveBindingsStore; }
    SettingsFeature *settingsFeature() const override;
    design::AccentStore &accentStore() override { return *m_accentStore; }
    StatusMenuBuilder *statusMenu() const override;
    StatusMenuPlace statusMenuPlace() const override;
    PermissionFeature *permissions() const override;
    ClipboardCaptureChain *clipboardCapture() const override;
    audio::AudioController *audioController() const override;
    FileTranscriptionCoordinator *fileTranscription() const override;
    bool speechEngineAvailable() const override;
    notes::NotesStore *notesStore() const override;
    media::MediaController *mediaController() const override;
    bool dictationMayResume() override;
    textcheck::TextCheckSession *textCheckSession() override;
    update::GentleUpdateReminder &updateReminder() override { return *m_updateReminder; }
    update::UpdateActivity activity() const override;
    hub::BubbleStripFeed::Inputs stripInputs() const override;
    bool relaunchAndQuit(const QString &failureMessage) override;
    void quit() override;

private:
    template<typename F>
    auto weakly(F f);
    /// Builds assembly `A` over what the delegate shares and adds it to the list.
    template<typename A>
    A *adopt();

    void writeLaunchSnapshotIfArmed() const;
    void observeAppearance();
    void installHubPanel();
    void buildModuleRuntime();

    AppServices m_services;
    std::shared_ptr<AppDelegate *> m_alive;
    QStringList m_stepLog;
    bool m_launched = false;
    bool m_terminated = false;

    // The settings every feature shares, built by the constructor.
    std::unique_ptr<core::ShortcutCatalog> m_shortcutCatalog;
    /// Reads back cut texts for end-to-end cases; null outside them.
    std::unique_ptr<FacesTestChannel> m_facesChannel;
    std::unique_ptr<LiveBindingsStore> m_liveBindingsStore;
    std::unique_ptr<core::HotkeyRouter> m_hotkeyRouter;
    std::unique_ptr<core::VersionBannerSettings> m_versionBanner;
    std::shared_ptr<hub::FullScreenVisibilitySettings> m_fullScreenVisibility;
    std::shared_ptr<hub::HubOpenSettings> m_hubOpenSettings;
    std::shared_ptr<hub::NotchSwipeGestureSettings> m_swipeGestureSettings;
    std::shared_ptr<design::AccentStore> m_accentStore;
    std::unique_ptr<hub::HubSurfacePreferenceSettings> m_hubSurfacePreferenceSettings;
    std::unique_ptr<hub::ScreenSelectionSettings> m_screenSelectionSettings;
    std::unique_ptr<core::MenuBarIconSettings> m_menuBarIconSettings;
    std::unique_ptr<hub::ModuleAvailabilityStore> m_moduleAvailability;
    std::unique_ptr<update::GentleUpdateReminder> m_updateReminder;
    /// The feature assemblies, in the order they are asked for their parts;
    /// the destructor ends them in reverse order before the shared things above.
    std::vector<std::unique_ptr<FeatureAssembly>> m_assemblies;
    std::unique_ptr<hub::HubPanelModel> m_hubPanelModel;
    std::unique_ptr<hub::ModuleShutdownConfirmation> m_moduleShutdown;
    // The shell's own holders.
    std::unique_ptr<HubSurfaces> m_surfaces;
    std::unique_ptr<StatusItemAssembly> m_statusItem;
    std::unique_ptr<SettingsPageAssembly> m_settingsPage;

    // Filled while launching.
    std::shared_ptr<void> m_appearanceObserver;
    std::unique_ptr<hub::ModuleRuntime> m_moduleRuntime;
};

} // namespace ferrick::app
