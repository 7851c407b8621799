#pragma once

#include "FerrickApp/AppServices.h"
#include "FerrickApp/FeatureAssembly.h"
#include "FerrickApp/ShellGlance.h"

#include "FerrickCore/FeedbackReport.h"
#include "FerrickCore/GlancePolicy.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickCore/HubContent.h"
#include "FerrickCore/HubSurfaceID.h"
#include "FerrickCoreTypes/Signal.h"
#include "FerrickHub/ModuleActivity.h"
#include "FerrickHub/GlanceTapAction.h"
#include "FerrickHub/HubPanelFeatures.h"
#include "FerrickHub/HubSurfaceInteractive.h"
#include "FerrickHub/SettingsSection.h"
#include "FerrickSettings/SettingsView.h"
#include "Platform/MainQueue.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>
#include "FerrickCore/MenuBarIconSettings.h"

class QAction;

namespace ferrick::core {
class HotkeyRouter;
class ShortcutCatalog;
class VersionBannerSettings;
} // namespace ferrick::core
namespace ferrick::design {
class AccentStore;
}
namespace ferrick::hub {
class FullScreenVisibilitySettings;
class HubExpansionController;
class HubPanelModel;
class ModuleAvailabilityStore;
class ModuleRuntime;
class ModuleShutdownConfirmation;
class HubOpenSettings;
class HubSurfacePreferenceSettings;
class BubbleSurface;
class MountableHubSurface;
class NotchSurface;
class PanelStyleSettings;
class NotchSwipeGestureSettings;
class ScreenSelectionSettings;
} // namespace ferrick::hub
namespace ferrick::stt {
class SpeechModels;
class DictationSettings;
} // namespace ferrick::stt

namespace ferrick::update {
class GentleUpdateReminder;
}

namespace ferrick::app {

class LiveBindingsStore;
struct UpdateFeature;
class UpdatesAssembly;
class PermissionFeature;
class PermissionsAssembly;
class StatusItem;
class StatusMenuBuilder;
class ClipboardAssembly;
class AudioAssembly;
class CalendarAssembly;
class MediaAssembly;
class NotesAssembly;
class WelcomeAssembly;
class TextCheckAssembly;
class ClipboardCaptureChain;
class ClipboardPanelFeature;
class DictationDeliveryFeature;
class MenuSearchFeature;
class MenuSearchAssembly;
struct MountedSurface;
struct BubbleFeature;
class BubbleAssembly;
struct SettingsFeature;
class DictationAssembly;
struct DictationSettingsFeature;
class DictationShellAssembly;

/// The composition root of a normal run. The constructor builds the settings
/// objects and controllers that always exist and the feature assemblies, and
/// starts nothing; launching (`applicationDidFinishLaunching`) runs the one
/// ordered list of launch steps (the delegate's own and those the assemblies
/// offer), which create the surfaces and features and wire them with closures
/// that hold the delegate weakly; `applicationWillTerminate` runs the teardown
/// steps. The delegate is the assemblies' `FeatureShell`: what they all share.
/// Each feature's objects live in its assembly and stay absent when the
/// feature could not start. Main thread only.
class AppDelegate final : private FeatureShell
{
public:
    /// One named step of launching or teardown.
    using Step = FeatureStep;

    explicit AppDelegate(AppServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate &) = delete;
    AppDelegate &operator=(const AppDelegate &) = delete;

    /// The launch steps, in order; each runs once.
    std::vector<Step> launchSteps();
    /// The teardown steps, in order; a step whose feature is absent does nothing.
    std::vector<Step> teardownSteps();

    /// Runs the launch steps; after the last one, in a build that allows test
    /// channels with launchSnapshotArmingKey() set, writes the launch snapshot
    /// {"launched": true, "pid", "steps"} to launchSnapshotPath(pid).
    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    /// "FKTestLaunchControl"
    static QString launchSnapshotArmingKey() { return QStringLiteral("FKTestLaunchControl"); }
    /// "<temp>/ferrick-test-launch-<pid>.json": one per process, so two Ondrels
    /// started by one test each report their own launch.
    static QString launchSnapshotPath(qint64 pid);
    /// Restyles the status item for the recording state (and, later, limits,
    /// meetings and a waiting update).
    void applyStatusItemPresentation(bool isRecording) override;
    /// The names of the steps run so far, launch and teardown, in order.
    const QStringList &stepLog() const { return m_stepLog; }

    // Hub opening and closing.
    void handleNotchClick();
    void toggleClipboardPanel();
    void openClipboardPanel();
    void presentHubPanel() override;
    void dismissClipboardPanel();
    bool panelIsOpen() const override;

    // Surfaces per display.
    void reconcileSurfaces();
    QList<int> currentMountedScreenIDs();
    void promote(int screenID, std::shared_ptr<MountedSurface> surface);
    void promoteToCursorScreenForHotkeyOpen();

    // Glances.
    void applyGlance() override;
    /// Shows `text` ahead of every glance line for `durationSeconds` while the
    /// primary surface is visible; a newer flash replaces it.
    void flashWithText(const QString &text, double durationSeconds) override;
    /// Flashes `text` for five seconds as a glance that runs `action` when
    /// tapped; a later offer replaces it.
    void flashWithTapAction(const QString &text, std::function<void()> action) override;
    /// A tap on the primary surface's glance: runs the pending tap action when
    /// the glance shown is its text (true); otherwise nothing (false).
    bool handleGlanceTap();
    core::GlanceState &glanceState() override { return m_glanceState; }

    // Status menu actions.
    void showOndrelClicked();
    void sendFeedbackClicked();
    void quitClicked();
    /// The status menu's panel-style choice ("notch" or "bubble"; anything else
    /// is ignored): stores it and, when it takes a restart, asks before restarting.
    void selectPanelStyle(const QString &raw);
    void refreshPanelStyleMenu();

    /// The diagnostic report the feedback mail carries.
    core::FeedbackReport currentFeedbackReport() const;

    static QString displayVersion(const platform::ApplicationBundle &bundle);

    // Observation for tests and diagnostics.
    core::HubSurfaceID activeSurfaceKind() const override { return m_activeSurfaceKind; }
    /// The primary surface when it is the notch surface.
    hub::NotchSurface *primarySurface() const;
    /// The primary surface when it is the bubble.
    hub::BubbleSurface *primaryBubble() const;
    hub::MountableHubSurface *primaryHubSurface() const;
    std::optional<int> primaryScreenID() const { return m_primaryScreenID; }
    QList<int> peerScreenIDs() const { return m_peerSurfaces.keys(); }
    hub::NotchSurface *peerSurface(int screenID) const;
    hub::MountableHubSurface *peerHubSurface(int screenID) const;
    /// The bubble's shared settings (null before launching).
    BubbleFeature *bubble() const;
    hub::PanelStyleSettings *panelStyleSettings() const { return m_panelStyleSettings.get(); }
    bool hasClipboard() const;
    /// The speech models (the downloader); null when the data folder could not be had.
    stt::SpeechModels *speechModels() const;
    /// The dictation preferences and shortcut; the dictation shell fills its `controls`.
    DictationSettingsFeature *dictationSettings() const;
    /// The clipboard's capture side; null without a clipboard or a pasteboard.
    ClipboardCaptureChain *clipboardCapture() const override;
    audio::AudioController *audioController() const override;
    FileTranscriptionCoordinator *fileTranscription() const override;
    notes::NotesStore *notesStore() const override;
    media::MediaController *mediaController() const override;
    bool dictationMayResume() override;
    textcheck::TextCheckSession *textCheckSession() override;
    /// The clipboard tab's side; null without a clipboard.
    ClipboardPanelFeature *clipboardPanel() const;
    /// The clipboard shortcut was pressed: the panel opens on the Clipboard tab.
    void clipboardShortcutTriggered();
    StatusItem *statusItem() const { return m_statusItem.get(); }
    StatusMenuBuilder *statusMenu() const override;
    /// The software-update feature; null until launched (and without update services).
    UpdateFeature *updateFeature() const;
    update::GentleUpdateReminder &updateReminder() override { return *m_updateReminder; }
    core::ShortcutCatalog &shortcutCatalog() override { return *m_shortcutCatalog; }
    hub::ScreenSelectionSettings &screenSelectionSettings() { return *m_screenSelectionSettings; }
    // Hub panel and modules.
    hub::HubPanelModel &hubPanelModel() override { return *m_hubPanelModel; }
    hub::ModuleAvailabilityStore &moduleAvailability() override { return *m_moduleAvailability; }
    /// Menu search; null when this run has no accessibility service.
    MenuSearchFeature *menuSearch() const;
    /// What of the hub this build offers (the modules whose features are wired in).
    static hub::HubPanelFeatures hubPanelFeatures();
    // Settings page.
    /// Everything the settings pages bind, built anew each time the page is drawn.
    settings::SettingsView currentSettingsView();
    /// Opens the hub panel on the settings page at `section` (the status menu's Settings item).
    void openSettings(hub::SettingsSection section);
    SettingsFeature *settingsFeature() const override { return m_settings.get(); }
    /// The permissions (coordinator, host window); null when they did not start.
    /// `permissions()->isGranted(kind)` tells whether a grant is in force.
    PermissionFeature *permissions() const override;
    /// Opens the hub panel on its Permissions tab (Ondrel's permission settings).
    void openPermissionSettings();
    /// Restarts Ondrel so a fresh Screen Recording grant takes effect: marks
    /// the restart as made for a grant, starts the relaunch and quits; when
    /// the relaunch cannot start the mark is withdrawn, the failure logged,
    /// and Ondrel keeps running. For the welcome's Screen Recording step.
    void relaunchForScreenRecordingGrant();
    /// Dictation's side of the shell; null before launching.
    DictationAssembly *dictation() const;
    NotesAssembly *notes() const { return m_notes; }
    /// The first-run welcome's side.
    WelcomeAssembly *welcome() const { return m_welcome; }
    /// What is running now that a module switch-off or an update's relaunch
    /// would stop (a dictation recording).
    hub::ModuleActivity moduleActivity() const;
    // Dictation delivery.
    /// Builds the delivery of dictated text (pasting, restore, media pause,
    /// sounds) over the clipboard chain and shows Copy Last Dictation in the
    /// status menu. `settings` is the one dictation settings object; it must
    /// outlive the teardown. Once per run: a second call returns the first.
    DictationDeliveryFeature &installDictationDelivery(const stt::DictationSettings &settings);
    /// Null until installDictationDelivery().
    DictationDeliveryFeature *dictationDelivery() const;

private:
    template<typename F>
    auto weakly(F f);
    /// Builds assembly `A` over what the delegate shares and adds it to the list.
    template<typename A>
    A *adopt();

    // What the delegate shares with the assemblies (FeatureShell).
    std::shared_ptr<hub::MountableHubSurface> sharedPrimarySurface() override;
    void showOnAnchor(const QString &text) override;
    std::vector<hub::MountableHubSurface *> surfaces() const override;
    void dismissHubPanel() override { dismissClipboardPanel(); }
    void showTab(hub::HubTab tab) override;
    core::HotkeyRouter *hotkeyRouter() override { return m_hotkeyRouter.get(); }
    LiveBindingsStore &liveBindings() override { return *m_liveBindingsStore; }
    design::AccentStore &accentStore() override { return *m_accentStore; }
    update::UpdateActivity activity() const override;
    void quit() override { quitClicked(); }

    void writeLaunchSnapshotIfArmed() const;

    // Launch steps.
    void registerTypefaces();
    void observeAppearance();
    /// Starts the relaunch and quits; when the relaunch cannot start, logs
    /// `failureMessage` with the cause, keeps Ondrel running and returns false.
    bool relaunchAndQuit(const QString &failureMessage) override;
    void chooseSurfaceKind();
    void installPanelStyle();
    void resolveDisplayChoice();
    void installHubPanel();
    void createPrimarySurface();
    void presentAnchorContent();
    void startDisplayReconciliation();
    void observeScreenChanges();
    void flashVersionBanner();
    void installStatusItem();
    void installFeedbackMenuItem();
    void buildModuleRuntime();
    void prepareSettingsPage();

    // Teardown steps.
    void stopObservingScreens();
    void releasePeerSurfaces();
    void cancelFlashClear();
    void dismissAnchorContent();
    void releaseHotkeyRouter();
    void removeStatusItem();

    std::shared_ptr<MountedSurface> makeSurface(std::optional<int> screenID, core::HubSurfaceID kind);
    void wireSurface(const std::shared_ptr<MountedSurface> &mounted, std::optional<int> screenID);
    core::HubSurfaceID kindForScreen(std::optional<int> screenID) const;
    void showContextMenu(int x, int y);

    AppServices m_services;
    std::shared_ptr<AppDelegate *> m_alive;
    QStringList m_stepLog;
    bool m_launched = false;
    bool m_terminated = false;

    // Built by the constructor.
    std::unique_ptr<core::ShortcutCatalog> m_shortcutCatalog;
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
    // Hub panel and modules.
    std::unique_ptr<hub::ModuleAvailabilityStore> m_moduleAvailability;
    /// The feature assemblies, in the order they are asked for their parts;
    /// the destructor ends them in reverse order before the shared things below.
    std::vector<std::unique_ptr<FeatureAssembly>> m_assemblies;
    PermissionsAssembly *m_permissions = nullptr;
    MenuSearchAssembly *m_menuSearch = nullptr;
    BubbleAssembly *m_bubble = nullptr;
    ClipboardAssembly *m_clipboard = nullptr;
    NotesAssembly *m_notes = nullptr;
    WelcomeAssembly *m_welcome = nullptr;
    TextCheckAssembly *m_textCheck = nullptr;
    UpdatesAssembly *m_updates = nullptr;
    DictationShellAssembly *m_dictation = nullptr;
    AudioAssembly *m_audio = nullptr;
    MediaAssembly *m_media = nullptr;
    CalendarAssembly *m_calendar = nullptr;
    std::unique_ptr<hub::HubPanelModel> m_hubPanelModel;
    std::unique_ptr<hub::ModuleShutdownConfirmation> m_moduleShutdown;
    std::unique_ptr<update::GentleUpdateReminder> m_updateReminder;
    core::GlanceState m_glanceState;
    core::GlancePolicy m_glancePolicy{3.0, 1.5, 1.5};

    // Filled while launching.
    std::shared_ptr<void> m_appearanceObserver;
    core::HubSurfaceID m_activeSurfaceKind = core::HubSurfaceID::Notch;
    std::optional<int> m_launchScreenID;
    std::shared_ptr<MountedSurface> m_primary;
    std::unique_ptr<hub::HubExpansionController> m_expansionController;
    QMap<int, std::shared_ptr<MountedSurface>> m_peerSurfaces;
    std::optional<int> m_primaryScreenID;
    std::optional<core::HubContent> m_hubAnchorContent;
    std::optional<core::HubContentID> m_anchorContentID;
    core::Subscription m_screenParametersObserver;
    std::optional<GlanceFlash> m_flash;
    /// The glance text the primary surface shows now, as last decided.
    std::optional<QString> m_shownGlance;
    hub::GlanceTapAction m_glanceTapAction;
    platform::ScheduledTask m_idleResetTask;
    std::unique_ptr<StatusItem> m_statusItem;
    // Hub panel and modules, filled while launching.
    hub::ExpandedContentProvider m_hubContentProvider;
    std::unique_ptr<hub::ModuleRuntime> m_moduleRuntime;
    // The bubble's settings and the panel style, filled while launching.
    bool m_launchHasNotch = false;
    std::unique_ptr<hub::PanelStyleSettings> m_panelStyleSettings;
    std::unique_ptr<SettingsFeature> m_settings;
};

} // namespace ferrick::app
