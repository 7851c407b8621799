#include "FerrickApp/AppDelegate.h"

#include "FerrickApp/audio/AudioAssembly.h"
#include "FerrickApp/calendar/CalendarAssembly.h"
#include "FerrickApp/bubble/BubbleAssembly.h"
#include "FerrickApp/clipboard/ClipboardAssembly.h"
#include "FerrickApp/media/MediaAssembly.h"
#include "FerrickApp/notes/NotesAssembly.h"
#include "FerrickApp/textcheck/TextCheckAssembly.h"
#include "FerrickApp/dictation/DictationShellAssembly.h"
#include "FerrickApp/keyboard/KeyboardAssembly.h"
#include "FerrickApp/limits/LimitsAssembly.h"
#include "FerrickApp/focus/FocusTimerAssembly.h"
#include "FerrickHub/ThemeWindowAppearance.h"
#include "FerrickApp/updates/UpdatesAssembly.h"
#include "FerrickApp/utilities/UtilitiesAssembly.h"
#include "FerrickApp/menusearch/MenuSearchAssembly.h"
#include "FerrickApp/switcher/SwitcherAssembly.h"
#include "FerrickApp/welcome/WelcomeAssembly.h"
#include "FerrickApp/permissions/PermissionsAssembly.h"
#include "FerrickApp/shelf/ShelfAssembly.h"
#include "FerrickUpdate/UpdateActivity.h"

#include "FerrickApp/AppFeedback.h"
#include "FerrickApp/AppShortcuts.h"
#include "FerrickApp/BubbleFeature.h"
#include "FerrickApp/DictationAssembly.h"
#include "FerrickApp/DictationSettingsFeature.h"
#include "FerrickApp/LiveBindingsStore.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickApp/MenuBarIconWiring.h"
#include "FerrickApp/SettingsFeature.h"
#include "FerrickApp/PermissionFeature.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickApp/MenuSearchFeature.h"
#include "FerrickApp/StatusItem.h"
#include "FerrickApp/StatusMenuBuilder.h"
#include "FerrickApp/UpdateFeature.h"

#include "FerrickApp/ClipboardCaptureChain.h"
#include "FerrickApp/ClipboardPanelFeature.h"
#include "FerrickSTT/StatusItemPresentation.h"
#include "FerrickApp/DictationDeliveryFeature.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickCore/FeedbackReport.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickHub/BubbleSurface.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/PanelStyleSettings.h"
#include "FerrickHub/PanelStyleSettingsRow.h"
#include "FerrickHub/GlanceModuleFilter.h"
#include "FerrickHub/HubPanelContentProvider.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTab.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModuleRuntime.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"
#include "FerrickHub/HubExpansionController.h"
#include "FerrickHub/HubHoverOpenScheduling.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubSurfacePreference.h"
#include "FerrickHub/HubSurfacePreferenceSettings.h"
#include "FerrickHub/NotchSurface.h"
#include "FerrickHub/NotchSwipeGesture.h"
#include "FerrickHub/ScreenIdentification.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "FerrickSTT/SpeechModels.h"
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "Platform/DefaultsStore.h"
#include "Platform/HotkeyEventTransport.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"
#include "Platform/ScreenService.h"
#include "FerrickCore/LoginItemControlling.h"
#include "FerrickSettings/SettingsPanelView.h"
#include "Platform/ChordOwnershipProbe.h"
#include "Platform/ShortcutKeyCapture.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMenu>

#include <exception>

namespace ferrick::app {

/// A hub surface with the hover scheduler it needs (declared first, so it
/// outlives the surface). Whoever needs the surface as a shared pointer gets
/// one that shares ownership of the whole (`sharedSurface`).
struct MountedSurface {
    std::unique_ptr<hub::TimerHubHoverOpenScheduler> scheduler;
    /// The notch surface or the bubble.
    std::unique_ptr<hub::MountableHubSurface> surface;
};

namespace {

std::shared_ptr<hub::MountableHubSurface> sharedSurface(const std::shared_ptr<MountedSurface> &mounted)
{
    return {mounted, mounted->surface.get()};
}

const platform::Logger &focusLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("focus"));
    return logger;
}

constexpr double versionBannerSeconds = 5;

} // namespace

template<typename F>
auto AppDelegate::weakly(F f)
{
    // Closures handed to other objects never keep the delegate alive and do
    // nothing once it is gone.
    return [alive = std::weak_ptr<AppDelegate *>(m_alive), f](auto &&...args) {
        if (const auto self = alive.lock())
            f(**self, std::forward<decltype(args)>(args)...);
    };
}

template<typename A>
A *AppDelegate::adopt()
{
    auto assembly = std::make_unique<A>(FeatureContext{m_services, *this});
    A *adopted = assembly.get();
    m_assemblies.push_back(std::move(assembly));
    return adopted;
}

AppDelegate::AppDelegate(AppServices services)
    : m_services(std::move(services))
    , m_alive(std::make_shared<AppDelegate *>(this))
{
    platform::DefaultsStore &defaults = m_services.hub.defaults;
    m_shortcutCatalog = std::make_unique<core::ShortcutCatalog>(AppShortcuts::declaredInSwiftUI());
    m_liveBindingsStore = std::make_unique<LiveBindingsStore>(defaults);
    m_hotkeyRouter = std::make_unique<core::HotkeyRouter>(
        m_services.makeActiveHotkeyTransport ? m_services.makeActiveHotkeyTransport() : nullptr,
        m_services.makeFallbackHotkeyTransport ? m_services.makeFallbackHotkeyTransport() : nullptr,
        m_services.hub.mainQueue);
    m_versionBanner = std::make_unique<core::VersionBannerSettings>(defaults);
    m_fullScreenVisibility = std::make_shared<hub::FullScreenVisibilitySettings>(defaults);
    m_hubOpenSettings = std::make_shared<hub::HubOpenSettings>(defaults);
    m_swipeGestureSettings = std::make_shared<hub::NotchSwipeGestureSettings>(defaults);
    m_accentStore = std::make_shared<design::AccentStore>(defaults, true);
    m_hubSurfacePreferenceSettings = std::make_unique<hub::HubSurfacePreferenceSettings>(defaults);
    m_screenSelectionSettings = std::make_unique<hub::ScreenSelectionSettings>(defaults);
    m_menuBarIconSettings = std::make_unique<core::MenuBarIconSettings>(defaults);
    // Hub panel and modules: only what this build has is offered in the hub.
    const hub::HubPanelFeatures features = hubPanelFeatures();
    m_moduleAvailability = std::make_unique<hub::ModuleAvailabilityStore>(defaults, features.modules);
    // The features, each in its own assembly; adding one is a line here.
    m_permissions = adopt<PermissionsAssembly>();
    // Before the panel model, which refers to its search.
    m_menuSearch = adopt<MenuSearchAssembly>();
    m_bubble = adopt<BubbleAssembly>();
    m_clipboard = adopt<ClipboardAssembly>();
    // After the clipboard: the Shortcuts page lists its recorder second.
    m_notes = adopt<NotesAssembly>();
    m_updates = adopt<UpdatesAssembly>();
    m_dictation = adopt<DictationShellAssembly>();
    m_audio = adopt<AudioAssembly>();
    adopt<ShelfAssembly>();
    SwitcherAssembly *switcher = adopt<SwitcherAssembly>();
    adopt<UtilitiesAssembly>();
    adopt<KeyboardAssembly>();
    m_media = adopt<MediaAssembly>();
    adopt<LimitsAssembly>();
    m_calendar = adopt<CalendarAssembly>();
    // The timer's section sits in the calendar's Focus tab.
    m_calendar->setTimerSectionFactory(adopt<FocusTimerAssembly>()->timerSectionFactory());
    m_textCheck = adopt<TextCheckAssembly>();
    m_welcome = adopt<WelcomeAssembly>();
    m_welcome->setFeatures({m_dictation, m_clipboard, m_notes, switcher,
                                           weakly([](AppDelegate &self) { self.relaunchForScreenRecordingGrant(); })});
    m_hubPanelModel = std::make_unique<hub::HubPanelModel>(features, m_menuSearch->model());
    m_moduleShutdown = std::make_unique<hub::ModuleShutdownConfirmation>(
        *m_moduleAvailability, [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
            const auto self = alive.lock();
            return self && *self ? (*self)->moduleActivity() : hub::ModuleActivity{};
        });
    m_updateReminder = std::make_unique<update::GentleUpdateReminder>();
}

hub::HubPanelFeatures AppDelegate::hubPanelFeatures()
{
    // A feature adds its module here once its objects are wired into the
    // delegate, and its tab page to the panel inputs in installHubPanel().
    hub::HubPanelFeatures features;
    // Both surface kinds exist: the settings page offers the choice.
    features.panelStyle = true;
    features.modules.insert(hub::HubModule::Clipboard);
    features.modules.insert(hub::HubModule::Dictation);
    features.modules.insert(hub::HubModule::Shelf);
    features.modules.insert(hub::HubModule::Keyboard);
    features.modules.insert(hub::HubModule::Media);
    features.modules.insert(hub::HubModule::Notes);
    features.modules.insert(hub::HubModule::Focus);
    features.modules.insert(hub::HubModule::Previews);
    features.modules.insert(hub::HubModule::Audio);
    features.permissions = true;
    return features;
}

AppDelegate::~AppDelegate()
{
    if (m_launched && !m_terminated)
        applicationWillTerminate();
    // Surfaces first: their windows hold closures over the settings below.
    m_peerSurfaces.clear();
    m_expansionController.reset();
    for (auto it = m_assemblies.rbegin(); it != m_assemblies.rend(); ++it)
        (*it)->releaseBeforeSurfaces();
    m_primary.reset();
    // The assemblies end in reverse order, while what they share still exists.
    m_permissions = nullptr;
    m_menuSearch = nullptr;
    m_bubble = nullptr;
    m_clipboard = nullptr;
    m_notes = nullptr;
    m_textCheck = nullptr;
    m_updates = nullptr;
    m_dictation = nullptr;
    m_audio = nullptr;
    m_media = nullptr;
    m_calendar = nullptr;
    m_welcome = nullptr;
    while (!m_assemblies.empty())
        m_assemblies.pop_back();
}

std::vector<AppDelegate::Step> AppDelegate::launchSteps()
{
    // The one launch order; the assemblies offer the steps named here that are theirs.
    static const QStringList order{
        QStringLiteral("typefaces"),
        QStringLiteral("appearance"),
        QStringLiteral("permission coordinator"),
        QStringLiteral("surface kind"),
        QStringLiteral("panel style"),
        QStringLiteral("display choice"),
        QStringLiteral("settings page"),
        QStringLiteral("hub panel"),
        QStringLiteral("bubble settings"),
        QStringLiteral("menu search"),
        QStringLiteral("primary surface"),
        QStringLiteral("battery test channel"),
        QStringLiteral("anchor content"),
        QStringLiteral("display reconciliation"),
        QStringLiteral("screen changes"),
        QStringLiteral("version banner"),
        QStringLiteral("clipboard chain"),
        QStringLiteral("clipboard panel"),
        QStringLiteral("clipboard shortcut"),
        QStringLiteral("retention sweeper"),
        QStringLiteral("shelf"),
        // The status item does not depend on the clipboard: whatever became of
        // it, there must be a way to reach the menu and quit.
        QStringLiteral("status item"),
        QStringLiteral("feedback item"),
        QStringLiteral("updater"),
        QStringLiteral("notes"),
        QStringLiteral("calendar refresh"),
        QStringLiteral("media"),
        QStringLiteral("usage limits"),
        QStringLiteral("dictation"),
        QStringLiteral("dictation shortcut"),
        QStringLiteral("audio"),
        QStringLiteral("mixer test channel"),
        QStringLiteral("recording recovery"),
        QStringLiteral("keyboard"),
        QStringLiteral("keyboard auto-switch"),
        QStringLiteral("window switcher"),
        // Dock previews share the switcher's capturer and raiser.
        QStringLiteral("dock previews"),
        QStringLiteral("thumbnail cache warmer"),
        QStringLiteral("layout-cycle gate"),
        QStringLiteral("calendar"),
        QStringLiteral("focus timer"),
        QStringLiteral("speech models"),
        // The welcome reads the speech models and every feature it lets a person try.
        QStringLiteral("welcome window"),
        QStringLiteral("module runtime"),
    };
    std::vector<Step> offered{
        {QStringLiteral("typefaces"), [this] { registerTypefaces(); }},
        {QStringLiteral("appearance"), [this] { observeAppearance(); }},
        {QStringLiteral("surface kind"), [this] { chooseSurfaceKind(); }},
        {QStringLiteral("panel style"), [this] { installPanelStyle(); }},
        {QStringLiteral("display choice"), [this] { resolveDisplayChoice(); }},
        {QStringLiteral("settings page"), [this] { prepareSettingsPage(); }},
        {QStringLiteral("hub panel"), [this] { installHubPanel(); }},
        {QStringLiteral("primary surface"), [this] { createPrimarySurface(); }},
        {QStringLiteral("anchor content"), [this] { presentAnchorContent(); }},
        {QStringLiteral("display reconciliation"), [this] { startDisplayReconciliation(); }},
        {QStringLiteral("screen changes"), [this] { observeScreenChanges(); }},
        {QStringLiteral("version banner"), [this] { flashVersionBanner(); }},
        {QStringLiteral("status item"), [this] { installStatusItem(); }},
        {QStringLiteral("feedback item"), [this] { installFeedbackMenuItem(); }},
        {QStringLiteral("module runtime"), [this] { buildModuleRuntime(); }},
    };
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        for (Step &step : assembly->launchSteps())
            offered.push_back(std::move(step));
    return orderedSteps(std::move(offered), order);
}

std::vector<AppDelegate::Step> AppDelegate::teardownSteps()
{
    // The one teardown order; the assemblies offer the steps named here that are theirs.
    static const QStringList order{
        QStringLiteral("dock previews"),
        QStringLiteral("window switcher"),
        QStringLiteral("calendar"),
        QStringLiteral("screen changes"),
        QStringLiteral("peer surfaces"),
        QStringLiteral("retention sweeper"),
        QStringLiteral("clipboard panel"),
        QStringLiteral("notes shortcut"),
        QStringLiteral("notes draft"),
        QStringLiteral("text check"),
        QStringLiteral("dictation delivery"),
        QStringLiteral("shelf"),
        QStringLiteral("clipboard capture"),
        QStringLiteral("flash clear"),
        QStringLiteral("anchor content"),
        QStringLiteral("dictation"),
        QStringLiteral("mixer"),
        QStringLiteral("keyboard"),
        QStringLiteral("focus timer"),
        QStringLiteral("media"),
        QStringLiteral("global shortcuts"),
        QStringLiteral("updater"),
        QStringLiteral("keep awake"),
        QStringLiteral("usage limits"),
        QStringLiteral("status item"),
        QStringLiteral("engine programs"),
        QStringLiteral("menu search"),
        // The welcome stops last, as it always ran: its pollers only read the features above.
        QStringLiteral("welcome window"),
    };
    std::vector<Step> offered{
        {QStringLiteral("screen changes"), [this] { stopObservingScreens(); }},
        {QStringLiteral("peer surfaces"), [this] { releasePeerSurfaces(); }},
        {QStringLiteral("flash clear"), [this] { cancelFlashClear(); }},
        {QStringLiteral("anchor content"), [this] { dismissAnchorContent(); }},
        {QStringLiteral("global shortcuts"), [this] { releaseHotkeyRouter(); }},
        {QStringLiteral("status item"), [this] { removeStatusItem(); }},
    };
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        for (Step &step : assembly->teardownSteps())
            offered.push_back(std::move(step));
    return orderedSteps(std::move(offered), order);
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    for (const Step &step : launchSteps()) {
        launchLog().debug(QStringLiteral("launch step: %1").arg(step.name));
        m_stepLog.append(QStringLiteral("launch:") + step.name);
        step.run();
    }
    writeLaunchSnapshotIfArmed();
}

QString AppDelegate::launchSnapshotPath(qint64 pid)
{
    return platform::TestControlChannel::defaultSnapshotPath(QStringLiteral("launch-%1").arg(pid));
}

void AppDelegate::writeLaunchSnapshotIfArmed() const
{
    // End-to-end runs wait for this file before driving the desktop, so that
    // every launch step (the tray icon comes halfway) has run by then.
    if (!m_services.testChannelsAllowed
        || !platform::TestControlChannel::isArmed(m_services.hub.defaults, launchSnapshotArmingKey()))
        return;
    const qint64 pid = QCoreApplication::applicationPid();
    qsizetype steps = 0;
    for (const QString &entry : m_stepLog)
        steps += entry.startsWith(QLatin1String("launch:")) ? 1 : 0;
    platform::SnapshotWriter::write(launchSnapshotPath(pid), QJsonObject{{QStringLiteral("launched"), true},
                                                                         {QStringLiteral("pid"), pid},
                                                                         {QStringLiteral("steps"), steps}});
}

void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    for (const Step &step : teardownSteps()) {
        launchLog().debug(QStringLiteral("teardown step: %1").arg(step.name));
        m_stepLog.append(QStringLiteral("teardown:") + step.name);
        step.run();
    }
}

// MARK: Launch steps

void AppDelegate::registerTypefaces()
{
    if (m_services.registerTypefaces)
        m_services.registerTypefaces();
}

void AppDelegate::observeAppearance()
{
    if (!m_services.observeAppearance)
        return;
    m_appearanceObserver = m_services.observeAppearance(
        weakly([](AppDelegate &self, bool isDark) { self.m_accentStore->appearance().setSystemIsDark(isDark); }));
}

MenuSearchFeature *AppDelegate::menuSearch() const
{
    return m_menuSearch ? m_menuSearch->feature() : nullptr;
}

FileTranscriptionCoordinator *AppDelegate::fileTranscription() const
{
    DictationAssembly *dictation = m_dictation ? m_dictation->dictation() : nullptr;
    return dictation ? &dictation->fileTranscription() : nullptr;
}

PermissionFeature *AppDelegate::permissions() const
{
    return m_permissions ? m_permissions->feature() : nullptr;
}

void AppDelegate::openPermissionSettings()
{
    m_hubPanelModel->selectTab(hub::HubTab::Permissions);
    presentHubPanel();
}

void AppDelegate::relaunchForScreenRecordingGrant()
{
    PermissionFeature *feature = permissions();
    permissions::PermissionCoordinator *coordinator = feature ? &feature->coordinator() : nullptr;
    if (coordinator)
        coordinator->markRelaunchForGrant();
    if (!relaunchAndQuit(QStringLiteral("[welcome] could not restart for the Screen Recording grant: ")) && coordinator)
        coordinator->consumeRelaunchForGrant();
}

bool AppDelegate::relaunchAndQuit(const QString &failureMessage)
{
    if (m_services.relaunch && m_services.relaunch()) {
        if (m_services.quit)
            m_services.quit();
        return true;
    }
    launchLog().error(failureMessage
                      + (m_services.relaunch ? QStringLiteral("the relaunch could not start")
                                             : QStringLiteral("this run cannot relaunch")));
    return false;
}

void AppDelegate::chooseSurfaceKind()
{
    const std::optional<platform::ScreenInfo> main = m_services.hub.screens.mainScreen();
    m_launchHasNotch = main && main->safeAreaTop > 0;
    // Fixed for the life of the process; a new choice takes a relaunch.
    m_activeSurfaceKind =
        hub::HubSurfaceSelection::choose(m_launchHasNotch, m_hubSurfacePreferenceSettings->preference());
    launchLog().info(QStringLiteral("hub surface: %1").arg(core::rawValue(m_activeSurfaceKind)));
}

void AppDelegate::installPanelStyle()
{
    hub::PanelStyleSettings::Collaborators c;
    c.readPreference = [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
        const auto self = alive.lock();
        return self ? (*self)->m_hubSurfacePreferenceSettings->preference() : hub::HubSurfacePreference::Auto;
    };
    c.writePreference = weakly([](AppDelegate &self, hub::HubSurfacePreference preference) {
        self.m_hubSurfacePreferenceSettings->setPreference(preference);
    });
    c.screenHasNotchNow = [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
        const auto self = alive.lock();
        if (!self)
            return false;
        const std::optional<platform::ScreenInfo> main = (*self)->m_services.hub.screens.mainScreen();
        return main && main->safeAreaTop > 0;
    };
    c.relaunch = [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
        const auto self = alive.lock();
        return self && (*self)->m_services.relaunch && (*self)->m_services.relaunch();
    };
    c.terminate = weakly([](AppDelegate &self) { self.quitClicked(); });
    m_panelStyleSettings = std::make_unique<hub::PanelStyleSettings>(std::move(c), m_launchHasNotch,
                                                                    m_activeSurfaceKind, m_services.hub.mainQueue);
}

void AppDelegate::resolveDisplayChoice()
{
    const platform::ScreenService &screens = m_services.hub.screens;
    m_screenSelectionSettings->adoptLegacyChoice(hub::ScreenIdentification::connectedScreens(screens));
    m_launchScreenID = hub::ScreenSelectionPolicy::resolve(m_screenSelectionSettings->rememberedScreen(),
                                                           hub::ScreenIdentification::connectedScreens(screens),
                                                           hub::ScreenIdentification::mainScreenID(screens));
}

void AppDelegate::installHubPanel()
{
    m_hubPanelModel->setModuleAvailability(m_moduleAvailability.get());
    hub::HubTabPanelInputs inputs;
    inputs.panel = m_hubPanelModel.get();
    inputs.moduleAvailability = m_moduleAvailability.get();
    inputs.moduleShutdown = m_moduleShutdown.get();
    inputs.onDismiss = weakly([](AppDelegate &self) { self.dismissClipboardPanel(); });
    if (m_panelStyleSettings) {
        hub::PanelStyleSettings *panelStyle = m_panelStyleSettings.get();
        inputs.makePanelStyleRow = [panelStyle]() -> QWidget * { return new hub::PanelStyleSettingsRow(*panelStyle); };
    }
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addTabPages(inputs);
    // While the shelf is active a click elsewhere must not close the panel.
    inputs.onShelfActiveChanged = weakly([](AppDelegate &self, bool active) {
        if (self.m_primary)
            self.m_primary->surface->setClickAwayDismissSuppressed(active);
    });
    inputs.makeSettingsPage = [alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> QWidget * {
        const auto self = alive.lock();
        if (!self)
            return nullptr;
        AppDelegate &delegate = **self;
        return new settings::SettingsPanelView(*delegate.m_hubPanelModel, delegate.m_shortcutCatalog.get(),
                                               delegate.currentSettingsView());
    };
    // Every surface, the ones made later too (wireSurface), gets this provider.
    m_hubContentProvider = hub::HubPanelContentProvider::make(std::move(inputs));
}

void AppDelegate::createPrimarySurface()
{
    m_primary = makeSurface(m_launchScreenID, m_activeSurfaceKind);
    wireSurface(m_primary, m_launchScreenID);
    m_expansionController = std::make_unique<hub::HubExpansionController>(sharedSurface(m_primary));
}

void AppDelegate::presentAnchorContent()
{
    if (!m_primary)
        return;
    core::HubContent anchor{core::HubContentID::make(), core::ModuleID::Hub, QString(),
                            core::HubContentLifetime::liveActivity};
    m_anchorContentID = anchor.id;
    m_primary->surface->present(anchor);
    m_primaryScreenID = m_launchScreenID;
    m_hubAnchorContent = anchor;
}

void AppDelegate::startDisplayReconciliation()
{
    m_screenSelectionSettings->onChanged = weakly([](AppDelegate &self) { self.reconcileSurfaces(); });
    reconcileSurfaces();
}

void AppDelegate::observeScreenChanges()
{
    m_screenParametersObserver = m_services.hub.screens.observeScreenParametersChanged(
        weakly([](AppDelegate &self) { self.reconcileSurfaces(); }));
}

void AppDelegate::flashVersionBanner()
{
    if (m_services.arguments.contains(QStringLiteral("--gate-no-banner")) || !m_versionBanner->isEnabled())
        return;
    flashWithText(QStringLiteral("Ondrel v") + displayVersion(m_services.bundle), versionBannerSeconds);
}

// MARK: What the assemblies share

std::shared_ptr<hub::MountableHubSurface> AppDelegate::sharedPrimarySurface()
{
    return m_primary ? sharedSurface(m_primary) : nullptr;
}

void AppDelegate::showOnAnchor(const QString &text)
{
    if (m_anchorContentID && m_primary)
        m_primary->surface->update(*m_anchorContentID, core::HubContentMutation::text(text));
}

std::vector<hub::MountableHubSurface *> AppDelegate::surfaces() const
{
    std::vector<hub::MountableHubSurface *> result;
    for (const std::shared_ptr<MountedSurface> &peer : m_peerSurfaces)
        result.push_back(peer->surface.get());
    if (m_primary)
        result.push_back(m_primary->surface.get());
    return result;
}

BubbleFeature *AppDelegate::bubble() const
{
    return m_bubble ? m_bubble->feature() : nullptr;
}

void AppDelegate::showTab(hub::HubTab tab)
{
    m_hubPanelModel->selectTab(tab);
    presentHubPanel();
}

update::UpdateActivity AppDelegate::activity() const
{
    update::UpdateActivity activity;
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addActivity(activity);
    return activity;
}

bool AppDelegate::hasClipboard() const
{
    return m_clipboard && m_clipboard->hasHistory();
}

ClipboardCaptureChain *AppDelegate::clipboardCapture() const
{
    return m_clipboard ? m_clipboard->capture() : nullptr;
}

audio::AudioController *AppDelegate::audioController() const
{
    return m_audio ? m_audio->audioController() : nullptr;
}

notes::NotesStore *AppDelegate::notesStore() const
{
    return m_notes ? m_notes->store() : nullptr;
}

media::MediaController *AppDelegate::mediaController() const
{
    return m_media ? m_media->controller() : nullptr;
}

bool AppDelegate::dictationMayResume()
{
    return !m_calendar || m_calendar->dictationMayResume();
}

textcheck::TextCheckSession *AppDelegate::textCheckSession()
{
    return m_textCheck ? m_textCheck->session() : nullptr;
}

ClipboardPanelFeature *AppDelegate::clipboardPanel() const
{
    return m_clipboard ? m_clipboard->panel() : nullptr;
}

void AppDelegate::clipboardShortcutTriggered()
{
    if (m_clipboard)
        m_clipboard->shortcutTriggered();
}

void AppDelegate::installStatusItem()
{
    StatusMenuBuilder::Actions actions;
    actions.showOndrel = weakly([](AppDelegate &self) { self.showOndrelClicked(); });
    actions.openSettings = weakly([](AppDelegate &self) { self.openSettings(hub::SettingsSection::General); });
    actions.sendFeedback = weakly([](AppDelegate &self) { self.sendFeedbackClicked(); });
    actions.selectPanelStyle = weakly([](AppDelegate &self, QAction *sender) {
        self.selectPanelStyle(sender ? sender->data().toString() : QString());
    });
    actions.quit = weakly([](AppDelegate &self) { self.quitClicked(); });
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addStatusMenuActions(actions);
    // The item exists even where no tray host shows it: its menu is also the
    // notch's context menu.
    m_statusItem = std::make_unique<StatusItem>(std::move(actions));
    m_statusItem->setOnActivated(weakly([](AppDelegate &self) { self.showOndrelClicked(); }));
    applyStatusItemPresentation(false);

    StatusMenuBuilder &menu = m_statusItem->menuBuilder();
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->statusMenuBuilt(menu);
    menu.setShowsPanelStyle(m_panelStyleSettings != nullptr);
    menu.rebuild();
    refreshPanelStyleMenu();
    MenuBarIconWiring::wire(*m_menuBarIconSettings, weakly([](AppDelegate &self, bool visible) {
                                if (self.m_statusItem)
                                    self.m_statusItem->setVisible(visible);
                            }));
    if (!StatusItem::isTrayAvailable())
        launchLog().notice(QStringLiteral("the desktop shows no tray icons; the status menu opens from the hub "
                                          "(secondary click)"));
}

DictationDeliveryFeature &AppDelegate::installDictationDelivery(const stt::DictationSettings &settings)
{
    return m_dictation->installDelivery(settings);
}

DictationDeliveryFeature *AppDelegate::dictationDelivery() const
{
    return m_dictation ? m_dictation->delivery() : nullptr;
}

DictationAssembly *AppDelegate::dictation() const
{
    return m_dictation ? m_dictation->dictation() : nullptr;
}

stt::SpeechModels *AppDelegate::speechModels() const
{
    return m_dictation ? m_dictation->speechModels() : nullptr;
}

DictationSettingsFeature *AppDelegate::dictationSettings() const
{
    return m_dictation ? &m_dictation->dictationSettings() : nullptr;
}

void AppDelegate::selectPanelStyle(const QString &raw)
{
    const std::optional<hub::PanelStyle> style = raw == QLatin1String("notch") ? std::optional(hub::PanelStyle::Notch)
        : raw == QLatin1String("bubble")                                     ? std::optional(hub::PanelStyle::Bubble)
                                                                             : std::nullopt;
    if (style && m_panelStyleSettings) {
        m_panelStyleSettings->select(*style);
        if (m_panelStyleSettings->needsRestart() && m_services.askQuestion) {
            const auto reportFailure = weakly([](AppDelegate &self) {
                self.m_services.askQuestion(*self.m_accentStore, hub::PanelStyleMenuPrompt::failureMessage, {},
                                            {QStringLiteral("OK")}, {});
            });
            m_services.askQuestion(*m_accentStore, hub::PanelStyleMenuPrompt::message(*style),
                                   hub::PanelStyleMenuPrompt::informativeText,
                                   {hub::PanelStyleMenuPrompt::restartButton, hub::PanelStyleMenuPrompt::laterButton},
                                   weakly([reportFailure](AppDelegate &self, int chosen) {
                                       if (chosen == 0 && self.m_panelStyleSettings)
                                           self.m_panelStyleSettings->restartNow(reportFailure);
                                   }));
        }
    }
    refreshPanelStyleMenu();
}

void AppDelegate::refreshPanelStyleMenu()
{
    StatusMenuBuilder *menu = statusMenu();
    if (!menu || !m_panelStyleSettings)
        return;
    const QString current = m_panelStyleSettings->style() == hub::PanelStyle::Bubble ? QStringLiteral("bubble")
                                                                                    : QStringLiteral("notch");
    for (QAction *item : menu->panelStyleItems())
        item->setChecked(item->data().toString() == current);
}

void AppDelegate::applyStatusItemPresentation(bool isRecording)
{
    if (!m_statusItem)
        return;
    // With the notch the limits show in the hub.
    std::optional<StatusItemLimits> limits;
    std::optional<QString> meeting;
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies) {
        if (auto offered = assembly->statusItemLimits())
            limits = std::move(offered);
        if (auto described = assembly->statusItemMeeting())
            meeting = std::move(described);
    }
    const std::optional<QString> limitsText =
        hub::StatusBarLimitsGate::limitsText(activeSurfaceKind(), limits ? std::optional(limits->text) : std::nullopt);
    const auto presentation = stt::StatusItemPresentation::make(isRecording, limitsText, meeting);
    m_statusItem->apply(presentation, m_updateReminder->isAvailable(),
                        presentation.limitsText && limits ? std::optional(limits->spokenLabel) : std::nullopt);
}

StatusMenuBuilder *AppDelegate::statusMenu() const
{
    return m_statusItem ? &m_statusItem->menuBuilder() : nullptr;
}

void AppDelegate::installFeedbackMenuItem()
{
    StatusMenuBuilder *menu = statusMenu();
    if (!menu)
        return;
    if (!AppFeedback::feedbackAddress(m_services.bundle.infoValue(QStringLiteral("FKFeedbackEmail")))) {
        launchLog().notice(QStringLiteral("Ondrel: FKFeedbackEmail is unset/placeholder — the Send Feedback item is "
                                          "hidden."));
        return;
    }
    menu->setShowsFeedback(true);
    menu->rebuild();
}

hub::ModuleActivity AppDelegate::moduleActivity() const
{
    return activity().modules;
}

UpdateFeature *AppDelegate::updateFeature() const
{
    return m_updates ? m_updates->feature() : nullptr;
}

void AppDelegate::buildModuleRuntime()
{
    ModuleBindings bindings;
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addModuleBindings(bindings);
    m_moduleRuntime = std::make_unique<hub::ModuleRuntime>(
        std::move(bindings.hotkeys), std::move(bindings.observers), std::move(bindings.allowances),
        weakly([](AppDelegate &self, const QString &id) { self.m_shortcutCatalog->remove(id); }),
        std::move(bindings.cancelDictation), std::function<void()>());
    m_moduleRuntime->apply(m_moduleAvailability->off());
    m_moduleAvailability->setOnChange(weakly([](AppDelegate &self) {
        if (self.m_moduleRuntime)
            self.m_moduleRuntime->apply(self.m_moduleAvailability->off());
        self.applyGlance();
    }));
}

void AppDelegate::prepareSettingsPage()
{
    auto feature = std::make_unique<SettingsFeature>();
    if (m_services.makeShortcutKeyCapture)
        feature->keyCapture = m_services.makeShortcutKeyCapture();
    if (m_services.makeChordOwnershipProbe)
        feature->ownership = m_services.makeChordOwnershipProbe();
    if (m_services.makeLoginItem)
        feature->loginItem = m_services.makeLoginItem();
    // Shortcuts reach Ondrel from other programs only with the Accessibility grant.
    const auto trusted = [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
        const auto self = alive.lock();
        return self && (*self)->permissions()
            && (*self)->permissions()->readNow(permissions::PermissionKind::Accessibility)
            == permissions::PermissionState::Granted;
    };
    feature->clipboardArrival = std::make_unique<core::HotkeyArrivalCheck>(trusted);
    feature->notesArrival = std::make_unique<core::HotkeyArrivalCheck>(trusted);
    feature->dictationArrival = std::make_unique<core::HotkeyArrivalCheck>(trusted);
    m_settings = std::move(feature);
}

settings::SettingsView AppDelegate::currentSettingsView()
{
    settings::SettingsView view;
    view.hubOpenSettings = m_hubOpenSettings.get();
    view.fullScreenVisibility = m_fullScreenVisibility.get();
    view.screenSelectionSettings = m_screenSelectionSettings.get();
    view.connectedScreens = [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
        const auto self = alive.lock();
        return self ? hub::ScreenIdentification::connectedScreens((*self)->m_services.hub.screens)
                    : QList<hub::ConnectedScreen>();
    };
    view.observeScreens = [alive = std::weak_ptr<AppDelegate *>(m_alive)](std::function<void()> handler) {
        const auto self = alive.lock();
        return self ? (*self)->m_services.hub.screens.observeScreenParametersChanged(std::move(handler))
                    : core::Subscription();
    };
    view.versionBanner = m_versionBanner.get();
    view.menuBarIconSettings = m_menuBarIconSettings.get();
    view.onQuit = weakly([](AppDelegate &self) { self.quitClicked(); });
    if (m_services.fontsDirectory)
        view.fontsDirectory = m_services.fontsDirectory();
    view.moduleAvailability = m_moduleAvailability.get();
    view.moduleShutdown = m_moduleShutdown.get();
    view.features = m_hubPanelModel->features();
    view.shortcutCatalog = m_shortcutCatalog.get();
    view.accentStore = m_accentStore.get();
    view.reducesMotion = [reader = &m_services.accessibilityReader] { return reader->reduceMotionEnabled(); };
    if (m_panelStyleSettings) {
        hub::PanelStyleSettings *panelStyle = m_panelStyleSettings.get();
        view.panelStyleRow = [panelStyle]() -> QWidget * { return new hub::PanelStyleSettingsRow(*panelStyle); };
    }
    // The swipe opens only the notch: a process launched with the bubble has no switch for it.
    if (activeSurfaceKind() == core::HubSurfaceID::Notch)
        view.experimental.swipeGestureSettings = m_swipeGestureSettings.get();
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addSettings(view);
    view.currentShortcutRecorders = [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
        const auto self = alive.lock();
        return self ? (*self)->currentSettingsView().shortcutRecorders : std::vector<settings::ShortcutRecorderSetup>();
    };
    if (m_settings) {
        view.loginItem = m_settings->loginItem.get();
        view.recorderServices.recording = &m_settings->recording;
        view.recorderServices.keyCapture = m_settings->keyCapture.get();
        view.recorderServices.ownership = m_settings->ownership.get();
    }
    view.recorderServices.mainQueue = &m_services.hub.mainQueue;
    view.recorderServices.suspendSwallowing = weakly([](AppDelegate &self, bool suspended) {
        if (!self.m_hotkeyRouter)
            return;
        if (suspended)
            self.m_hotkeyRouter->suspendSwallowing();
        else
            self.m_hotkeyRouter->resumeSwallowing();
    });
    return view;
}

void AppDelegate::openSettings(hub::SettingsSection section)
{
    m_hubPanelModel->openSettings(section);
    presentHubPanel();
}

// MARK: Teardown steps

void AppDelegate::stopObservingScreens()
{
    m_screenParametersObserver.reset();
}

void AppDelegate::releasePeerSurfaces()
{
    m_peerSurfaces.clear();
}

void AppDelegate::cancelFlashClear()
{
    m_idleResetTask.reset();
}

void AppDelegate::dismissAnchorContent()
{
    if (!m_anchorContentID)
        return;
    if (m_primary)
        m_primary->surface->dismiss(*m_anchorContentID);
    m_anchorContentID.reset();
}

void AppDelegate::releaseHotkeyRouter()
{
    // Ungrabs every chord and joins the transports' threads.
    m_hotkeyRouter.reset();
}

void AppDelegate::removeStatusItem()
{
    // The tray icon goes at once rather than when the process ends.
    if (m_statusItem)
        m_statusItem->setVisible(false);
}

// MARK: Surfaces

core::HubSurfaceID AppDelegate::kindForScreen(std::optional<int> screenID) const
{
    std::optional<platform::ScreenInfo> screen;
    if (screenID)
        screen = hub::ScreenIdentification::resolvedScreen(m_services.hub.screens, *screenID);
    const bool hasNotch = screen && screen->safeAreaTop > 0;
    return hub::HubSurfaceSelection::choose(hasNotch, m_hubSurfacePreferenceSettings->preference());
}

std::shared_ptr<MountedSurface> AppDelegate::makeSurface(std::optional<int> screenID, core::HubSurfaceID kind)
{
    auto mounted = std::make_shared<MountedSurface>();
    mounted->scheduler = std::make_unique<hub::TimerHubHoverOpenScheduler>(m_services.hub.mainQueue);
    const std::optional<platform::ScreenInfo> screen =
        screenID ? hub::ScreenIdentification::resolvedScreen(m_services.hub.screens, *screenID) : std::nullopt;
    if (kind == core::HubSurfaceID::FloatingIsland) {
        auto bubble = std::make_unique<hub::BubbleSurface>(m_services.hub, screen, m_services.accessibilityReader);
        bubble->setAccentStore(m_accentStore);
        bubble->setFullScreenVisibility(m_fullScreenVisibility);
        for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
            assembly->surfaceMade(*bubble);
        mounted->surface = std::move(bubble);
        return mounted;
    }
    auto notch =
        std::make_unique<hub::NotchSurface>(m_services.hub, screen, *mounted->scheduler, m_services.accessibilityReader);
    hub::NotchSurface &surface = *notch;
    mounted->surface = std::move(notch);
    surface.setAccentStore(m_accentStore);
    surface.setFullScreenVisibility(m_fullScreenVisibility);
    surface.setOpenSettings(m_hubOpenSettings);
    surface.setSwipeGestureSettings(m_swipeGestureSettings);
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->surfaceMade(surface);
    return mounted;
}

void AppDelegate::wireSurface(const std::shared_ptr<MountedSurface> &mounted, std::optional<int> screenID)
{
    hub::MountableHubSurface &surface = *mounted->surface;
    const auto promoteAndOpen = [alive = std::weak_ptr<AppDelegate *>(m_alive),
                                 weakMounted = std::weak_ptr<MountedSurface>(mounted), screenID] {
        const auto self = alive.lock();
        const std::shared_ptr<MountedSurface> clicked = weakMounted.lock();
        if (!self || !clicked)
            return;
        AppDelegate &delegate = **self;
        if (screenID && delegate.m_peerSurfaces.value(*screenID) == clicked)
            delegate.promote(*screenID, clicked);
        delegate.handleNotchClick();
    };
    // A tap on the primary surface's glance runs the glance's pending action
    // instead of opening the hub.
    surface.onClick = [alive = std::weak_ptr<AppDelegate *>(m_alive), weakMounted = std::weak_ptr<MountedSurface>(mounted),
                       promoteAndOpen] {
        const auto self = alive.lock();
        if (self && (*self)->m_primary && (*self)->m_primary == weakMounted.lock() && (*self)->handleGlanceTap())
            return;
        promoteAndOpen();
    };
    if (auto *notch = dynamic_cast<hub::NotchSurface *>(&surface))
        notch->onHoverOpen = promoteAndOpen;
    surface.onEscape = weakly([](AppDelegate &self) { self.dismissClipboardPanel(); });
    surface.onResignKeyDismiss = weakly([](AppDelegate &self) { self.dismissClipboardPanel(); });
    surface.onContextMenu = weakly([](AppDelegate &self, int x, int y) { self.showContextMenu(x, y); });
    surface.setExpandedContentProvider(m_hubContentProvider);
}

void AppDelegate::showContextMenu(int x, int y)
{
    // The same menu as the status item's, for desktops without a tray.
    if (m_statusItem && m_services.popUpMenu)
        m_services.popUpMenu(*m_statusItem->menuBuilder().menu(), x, y);
}

QList<int> AppDelegate::currentMountedScreenIDs()
{
    const platform::ScreenService &screens = m_services.hub.screens;
    const std::optional<int> mainID = hub::ScreenIdentification::mainScreenID(screens);
    m_screenSelectionSettings->adoptLegacyChoice(hub::ScreenIdentification::connectedScreens(screens));
    return hub::ScreenSelectionPolicy::screensToMount(m_screenSelectionSettings->allScreens(),
                                                      m_screenSelectionSettings->rememberedScreen(),
                                                      hub::ScreenIdentification::connectedScreens(screens), mainID);
}

void AppDelegate::reconcileSurfaces()
{
    const QList<int> mounted = currentMountedScreenIDs();
    const std::optional<int> mainID = hub::ScreenIdentification::mainScreenID(m_services.hub.screens);
    {
        QStringList described;
        for (const platform::ScreenInfo &screen : m_services.hub.screens.screens())
            described.append(QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
                                 .arg(screen.displayNumber)
                                 .arg(screen.name)
                                 .arg(screen.frame.minX())
                                 .arg(screen.frame.minY())
                                 .arg(screen.frame.width())
                                 .arg(screen.frame.height()));
        focusLog().debug(QStringLiteral("reconciling surfaces: displays [%1], primary %2")
                             .arg(described.join(QStringLiteral(", ")))
                             .arg(m_primaryScreenID ? QString::number(*m_primaryScreenID) : QStringLiteral("none")));
    }

    for (const int id : m_peerSurfaces.keys()) {
        if (mounted.contains(id))
            continue;
        hub::MountableHubSurface &peer = *m_peerSurfaces.value(id)->surface;
        peer.onClick = nullptr;
        peer.onEscape = nullptr;
        peer.onResignKeyDismiss = nullptr;
        m_peerSurfaces.remove(id);
    }
    for (const int id : mounted) {
        if ((m_primaryScreenID && *m_primaryScreenID == id) || m_peerSurfaces.contains(id))
            continue;
        std::shared_ptr<MountedSurface> peer = makeSurface(id, kindForScreen(id));
        wireSurface(peer, id);
        m_peerSurfaces.insert(id, peer);
        if (m_hubAnchorContent)
            peer->surface->present(*m_hubAnchorContent);
    }

    if (!m_primaryScreenID || mounted.contains(*m_primaryScreenID))
        return;
    dismissClipboardPanel();
    const std::optional<int> target = hub::ScreenSelectionPolicy::screenForHubOpen(std::nullopt, mounted, mainID);
    if (target && m_peerSurfaces.contains(*target)) {
        promote(*target, m_peerSurfaces.value(*target));
        return;
    }
    m_primary.reset();
    m_expansionController.reset();
    m_primaryScreenID.reset();
}

void AppDelegate::promote(int screenID, std::shared_ptr<MountedSurface> surface)
{
    if (m_primaryScreenID && *m_primaryScreenID == screenID)
        return;
    if (m_primaryScreenID && m_primary) {
        dismissClipboardPanel();
        // A peer never shows glances: the demoted surface must not keep a
        // line or a flash the primary was showing.
        m_primary->surface->setCompactGlanceIsAmbient(false);
        m_primary->surface->setCompactGlanceText(std::nullopt);
        if (hub::ScreenSelectionPolicy::keepsDemotedSurface(*m_primaryScreenID, currentMountedScreenIDs()))
            m_peerSurfaces.insert(*m_primaryScreenID, m_primary);
    }
    m_peerSurfaces.remove(screenID);
    m_primary = std::move(surface);
    m_expansionController = std::make_unique<hub::HubExpansionController>(sharedSurface(m_primary));
    m_primaryScreenID = screenID;
    focusLog().info(QStringLiteral("hub surface on display %1 is now the primary one").arg(screenID));
    applyGlance();
}

void AppDelegate::promoteToCursorScreenForHotkeyOpen()
{
    if (!m_screenSelectionSettings->allScreens())
        return;
    const platform::ScreenService &screens = m_services.hub.screens;
    std::optional<int> cursorID;
    if (const std::optional<platform::ScreenInfo> screen = screens.screenUnderPointer())
        cursorID = hub::ScreenIdentification::screenID(*screen);
    QList<int> mountedIDs;
    if (m_primaryScreenID)
        mountedIDs.append(*m_primaryScreenID);
    mountedIDs.append(m_peerSurfaces.keys());
    const std::optional<int> target = hub::ScreenSelectionPolicy::screenForHubOpen(
        cursorID, mountedIDs, hub::ScreenIdentification::mainScreenID(screens));
    if (!target || (m_primaryScreenID && *target == *m_primaryScreenID))
        return;
    if (m_peerSurfaces.contains(*target))
        promote(*target, m_peerSurfaces.value(*target));
}

hub::NotchSurface *AppDelegate::primarySurface() const
{
    return dynamic_cast<hub::NotchSurface *>(primaryHubSurface());
}

hub::BubbleSurface *AppDelegate::primaryBubble() const
{
    return dynamic_cast<hub::BubbleSurface *>(primaryHubSurface());
}

hub::MountableHubSurface *AppDelegate::primaryHubSurface() const
{
    return m_primary ? m_primary->surface.get() : nullptr;
}

hub::NotchSurface *AppDelegate::peerSurface(int screenID) const
{
    return dynamic_cast<hub::NotchSurface *>(peerHubSurface(screenID));
}

hub::MountableHubSurface *AppDelegate::peerHubSurface(int screenID) const
{
    const auto it = m_peerSurfaces.find(screenID);
    return it == m_peerSurfaces.end() ? nullptr : it.value()->surface.get();
}

// MARK: Hub opening

bool AppDelegate::panelIsOpen() const
{
    return m_primary && m_primary->surface->presentationState() == core::HubPresentationState::Expanded
        && m_primary->surface->expandedContentActive();
}

void AppDelegate::handleNotchClick()
{
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->surfaceClicked();
    toggleClipboardPanel();
}

void AppDelegate::toggleClipboardPanel()
{
    if (panelIsOpen()) {
        dismissClipboardPanel();
        return;
    }
    promoteToCursorScreenForHotkeyOpen();
    openClipboardPanel();
}

void AppDelegate::openClipboardPanel()
{
    if (!panelIsOpen())
        for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
            assembly->panelWillOpen();
    m_idleResetTask.reset();
    m_flash.reset();
    if (m_primary) {
        m_primary->surface->setExpandedContentActive(true);
        m_primary->surface->setClickAwayDismissSuppressed(false);
    }
    if (m_expansionController)
        m_expansionController->expand();
    m_glanceState.isExpanded = true;
    applyGlance();
}

void AppDelegate::presentHubPanel()
{
    if (panelIsOpen())
        return;
    promoteToCursorScreenForHotkeyOpen();
    openClipboardPanel();
}

void AppDelegate::dismissClipboardPanel()
{
    const bool wasOpen = panelIsOpen();
    if (m_primary)
        m_primary->surface->setClickAwayDismissSuppressed(false);
    if (m_expansionController)
        m_expansionController->collapse();
    if (m_primary)
        m_primary->surface->setExpandedContentActive(false);
    m_glanceState.isExpanded = false;
    applyGlance();
    if (wasOpen)
        for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
            assembly->panelDismissed();
}

void AppDelegate::showOndrelClicked()
{
    handleNotchClick();
}

void AppDelegate::sendFeedbackClicked()
{
    const std::optional<QString> address =
        AppFeedback::feedbackAddress(m_services.bundle.infoValue(QStringLiteral("FKFeedbackEmail")));
    if (!address || !m_services.urlOpener)
        return;
    AppFeedback::send(currentFeedbackReport(), *address, AppFeedback::subject(displayVersion(m_services.bundle)),
                      *m_services.urlOpener);
}

core::FeedbackReport AppDelegate::currentFeedbackReport() const
{
    // No permission coordinator and no optional feature exist in this build:
    // the report says so in its permissions and features sections.
    return AppFeedback::baseReport(m_services.bundle);
}

void AppDelegate::quitClicked()
{
    if (m_services.quit)
        m_services.quit();
}

// MARK: Glances

void AppDelegate::applyGlance()
{
    if (!m_primary) {
        m_shownGlance.reset();
        return;
    }
    const double now = m_services.now();
    if (m_flash && now >= m_flash->expiresAt)
        m_flash.reset();
    // Switched-off modules show no glance; the stored lines stay for when they come back.
    const ShownGlance shown = ShellGlance::compose(
        m_flash, hub::GlanceModuleFilter::filtered(m_glanceState, m_moduleAvailability->off()), m_glancePolicy, now);
    m_primary->surface->setCompactGlanceIsAmbient(shown.isAmbient);
    m_primary->surface->setCompactGlanceText(shown.text);
    m_shownGlance = shown.text;
}

void AppDelegate::flashWithTapAction(const QString &text, std::function<void()> action)
{
    m_glanceTapAction.offer(text, std::move(action));
    flashWithText(text, 5);
}

bool AppDelegate::handleGlanceTap()
{
    // Only a collapsed surface shows its glance; a click on the open panel is no tap.
    if (!m_primary || !m_shownGlance
        || m_primary->surface->presentationState() != core::HubPresentationState::Compact)
        return false;
    return m_glanceTapAction.handleTap(*m_shownGlance);
}

void AppDelegate::flashWithText(const QString &text, double durationSeconds)
{
    if (!m_primary || m_primary->surface->presentationState() == core::HubPresentationState::Hidden)
        return;
    m_idleResetTask.reset();
    m_flash = GlanceFlash{text, m_services.now() + durationSeconds};
    applyGlance();
    // When the flash expires the glances it covered come back.
    m_idleResetTask = platform::schedule(m_services.hub.mainQueue, durationSeconds, weakly([](AppDelegate &self) {
                                             self.m_flash.reset();
                                             self.applyGlance();
                                         }));
}

QString AppDelegate::displayVersion(const platform::ApplicationBundle &bundle)
{
    return AppFeedback::displayVersion(bundle.infoValue(QStringLiteral("CFBundleShortVersionString")));
}

} // namespace ferrick::app
