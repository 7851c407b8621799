#include "FerrickApp/AppDelegate.h"

#include "FerrickApp/AppFeedback.h"
#include "FerrickApp/AppShortcuts.h"
#include "FerrickApp/LiveBindingsStore.h"
#include "FerrickApp/MenuBarIconSettings.h"
#include "FerrickApp/MenuBarIconWiring.h"
#include "FerrickApp/MenuSearchFeature.h"
#include "FerrickApp/StatusItem.h"
#include "FerrickApp/StatusMenuBuilder.h"

#include "FerrickApp/ClipboardCaptureChain.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/ClipboardHubAdapter.h"
#include "FerrickClipboard/ClipboardLogger.h"
#include "FerrickClipboard/RetentionSettings.h"
#include "FerrickSTT/StatusItemPresentation.h"
#include "FerrickCore/FeedbackReport.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/GlanceModuleFilter.h"
#include "FerrickHub/HubPanelContentProvider.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/MenuItemFindSource.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/MenuSearchView.h"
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
#include "Platform/DefaultsStore.h"
#include "Platform/HotkeyEventTransport.h"
#include "Platform/Logger.h"
#include "Platform/MenuAccessibility.h"
#include "Platform/ScreenService.h"

#include <QMenu>

#include <exception>

namespace ferrick::app {

/// A hub surface with the hover scheduler it needs (declared first, so it
/// outlives the surface). Whoever needs the surface as a shared pointer gets
/// one that shares ownership of the whole (`sharedSurface`).
struct MountedSurface {
    std::unique_ptr<hub::TimerHubHoverOpenScheduler> scheduler;
    std::unique_ptr<hub::NotchSurface> surface;
};

/// The clipboard history, present when its database opened.
struct ClipboardFeature {
    std::shared_ptr<clipboard::ClipboardDatabase> database;
    std::unique_ptr<clipboard::ClipboardHistoryStore> store;
    std::unique_ptr<clipboard::RetentionSettings> retention;
    std::unique_ptr<clipboard::ClipboardHubAdapter> hubAdapter;
    platform::ScheduledTask retentionTimer;
    /// Last: destroyed first, before the store it writes to.
    std::unique_ptr<ClipboardCaptureChain> capture;
};

namespace {

std::shared_ptr<hub::NotchSurface> sharedSurface(const std::shared_ptr<MountedSurface> &mounted)
{
    return {mounted, mounted->surface.get()};
}

const platform::Logger &launchLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.shell"), QStringLiteral("app.launch"));
    return logger;
}

const platform::Logger &focusLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.hub"), QStringLiteral("focus"));
    return logger;
}

constexpr double versionBannerSeconds = 5;
constexpr double retentionSweepIntervalSeconds = 21600;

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
    m_menuBarIconSettings = std::make_unique<MenuBarIconSettings>(defaults);
    // Hub panel and modules: only what this build has is offered in the hub.
    const hub::HubPanelFeatures features = hubPanelFeatures();
    m_moduleAvailability = std::make_unique<hub::ModuleAvailabilityStore>(defaults, features.modules);
    if (m_services.makeMenuAccessibility) {
        if (std::unique_ptr<platform::MenuAccessibility> accessibility = m_services.makeMenuAccessibility())
            m_menuSearch = std::make_unique<MenuSearchFeature>(MenuSearchFeature::Services{
                m_services.hub.frontApplication, m_services.hub.mainQueue, m_services.hub.ownProcessId,
                std::move(accessibility)});
    }
    m_hubPanelModel =
        std::make_unique<hub::HubPanelModel>(features, m_menuSearch ? &m_menuSearch->model() : nullptr);
    // Nothing a module switch-off would stop (recording, file transcription,
    // focus timer) exists in this build yet.
    m_moduleShutdown = std::make_unique<hub::ModuleShutdownConfirmation>(*m_moduleAvailability,
                                                                         [] { return hub::ModuleActivity{}; });
}

hub::HubPanelFeatures AppDelegate::hubPanelFeatures()
{
    // A feature adds its module here once its objects are wired into the
    // delegate, and its tab page to the panel inputs in installHubPanel().
    return hub::HubPanelFeatures{};
}

AppDelegate::~AppDelegate()
{
    if (m_launched && !m_terminated)
        applicationWillTerminate();
    // Surfaces first: their windows hold closures over the settings below.
    m_peerSurfaces.clear();
    m_expansionController.reset();
    if (m_clipboard) {
        m_clipboard->capture.reset();
        m_clipboard->hubAdapter.reset();
    }
    m_primary.reset();
}

std::vector<AppDelegate::Step> AppDelegate::launchSteps()
{
    return {
        {QStringLiteral("typefaces"), [this] { registerTypefaces(); }},
        {QStringLiteral("appearance"), [this] { observeAppearance(); }},
        {QStringLiteral("surface kind"), [this] { chooseSurfaceKind(); }},
        {QStringLiteral("display choice"), [this] { resolveDisplayChoice(); }},
        {QStringLiteral("hub panel"), [this] { installHubPanel(); }},
        {QStringLiteral("menu search"), [this] { startMenuSearch(); }},
        {QStringLiteral("primary surface"), [this] { createPrimarySurface(); }},
        {QStringLiteral("anchor content"), [this] { presentAnchorContent(); }},
        {QStringLiteral("display reconciliation"), [this] { startDisplayReconciliation(); }},
        {QStringLiteral("screen changes"), [this] { observeScreenChanges(); }},
        {QStringLiteral("version banner"), [this] { flashVersionBanner(); }},
        {QStringLiteral("clipboard chain"), [this] { openClipboardChain(); }},
        {QStringLiteral("retention sweeper"), [this] { startRetentionSweeper(); }},
        // The status item does not depend on the clipboard: whatever became of
        // it, there must be a way to reach the menu and quit.
        {QStringLiteral("status item"), [this] { installStatusItem(); }},
        {QStringLiteral("feedback item"), [this] { installFeedbackMenuItem(); }},
        {QStringLiteral("module runtime"), [this] { buildModuleRuntime(); }},
    };
}

std::vector<AppDelegate::Step> AppDelegate::teardownSteps()
{
    return {
        {QStringLiteral("screen changes"), [this] { stopObservingScreens(); }},
        {QStringLiteral("peer surfaces"), [this] { releasePeerSurfaces(); }},
        {QStringLiteral("retention sweeper"), [this] { stopRetentionSweeper(); }},
        {QStringLiteral("clipboard capture"), [this] { stopClipboardCapture(); }},
        {QStringLiteral("flash clear"), [this] { cancelFlashClear(); }},
        {QStringLiteral("anchor content"), [this] { dismissAnchorContent(); }},
        {QStringLiteral("global shortcuts"), [this] { releaseHotkeyRouter(); }},
        {QStringLiteral("status item"), [this] { removeStatusItem(); }},
        {QStringLiteral("menu search"), [this] { stopMenuSearch(); }},
    };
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

void AppDelegate::chooseSurfaceKind()
{
    const std::optional<platform::ScreenInfo> main = m_services.hub.screens.mainScreen();
    const bool hasNotch = main && main->safeAreaTop > 0;
    m_activeSurfaceKind = hub::HubSurfaceSelection::choose(hasNotch, m_hubSurfacePreferenceSettings->preference());
    if (m_activeSurfaceKind != core::HubSurfaceID::Notch) {
        // The edge bubble is not part of this build: every display carries the
        // notch surface, which draws a plain top-centre panel without a housing.
        launchLog().notice(QStringLiteral("no bubble surface in this build; the notch surface is used"));
        m_activeSurfaceKind = core::HubSurfaceID::Notch;
    }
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
    // While the shelf is active a click elsewhere must not close the panel.
    inputs.onShelfActiveChanged = weakly([](AppDelegate &self, bool active) {
        if (self.m_primary)
            self.m_primary->surface->setClickAwayDismissSuppressed(active);
    });
    if (m_menuSearch) {
        hub::MenuSearchModel *search = &m_menuSearch->model();
        inputs.makeMenuSearchPage = [search]() -> QWidget * { return new hub::MenuSearchView(*search); };
    }
    // Every surface, the ones made later too (wireSurface), gets this provider.
    m_hubContentProvider = hub::HubPanelContentProvider::make(std::move(inputs));
}

void AppDelegate::startMenuSearch()
{
    if (!m_menuSearch)
        return;
    hub::MenuSearchModel *search = &m_menuSearch->model();
    m_hubPanelModel->findSources().registerSource(std::make_shared<hub::MenuItemFindSource>(
        QStringLiteral("menu-items"), [alive = std::weak_ptr<AppDelegate *>(m_alive), search] {
            return alive.lock() ? search->entries() : std::vector<hub::MenuItemEntry>();
        }));
    // Pressing an item closes the hub.
    search->setDismiss(weakly([](AppDelegate &self) { self.dismissClipboardPanel(); }));
    m_menuSearch->start();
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

void AppDelegate::openClipboardChain()
{
    if (!m_services.openClipboardDatabase)
        return;
    std::shared_ptr<clipboard::ClipboardDatabase> database;
    try {
        database = m_services.openClipboardDatabase();
    } catch (const std::exception &error) {
        clipboard::ClipboardLogger::bootstrap().error(
            QStringLiteral("clipboard subsystem init failed: %1").arg(QString::fromUtf8(error.what())));
        if (m_anchorContentID && m_primary)
            m_primary->surface->update(*m_anchorContentID,
                                       core::HubContentMutation::text(QStringLiteral("Clipboard init failed")));
        return;
    }
    if (!database)
        return;
    auto feature = std::make_unique<ClipboardFeature>();
    feature->database = std::move(database);
    feature->store = std::make_unique<clipboard::ClipboardHistoryStore>(feature->database);
    feature->retention = std::make_unique<clipboard::RetentionSettings>(m_services.hub.defaults);
    if (m_primary)
        feature->hubAdapter = std::make_unique<clipboard::ClipboardHubAdapter>(*feature->store, sharedSurface(m_primary));
    if (m_services.pasteboard) {
        feature->capture = std::make_unique<ClipboardCaptureChain>(
            ClipboardCaptureChain::Services{*m_services.pasteboard, m_services.applications,
                                            m_services.hub.frontApplication, m_services.hub.mainQueue,
                                            m_services.hub.defaults, m_services.hub.ownProcessId},
            *feature->store, weakly([](AppDelegate &self) { self.clipboardDidCapture(); }));
        feature->capture->start();
    }
    m_clipboard = std::move(feature);
}

ClipboardCaptureChain *AppDelegate::clipboardCapture() const
{
    return m_clipboard ? m_clipboard->capture.get() : nullptr;
}

void AppDelegate::clipboardDidCapture()
{
    if (!m_clipboard || !m_clipboard->hubAdapter)
        return;
    try {
        m_clipboard->hubAdapter->sync();
    } catch (const std::exception &error) {
        clipboard::ClipboardLogger::sync().error(
            QStringLiteral("capture-triggered sync failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

void AppDelegate::startRetentionSweeper()
{
    if (!m_clipboard)
        return;
    m_clipboard->retention->setOnDaysChanged(weakly([](AppDelegate &self) { self.runRetentionSweep(); }));
    runRetentionSweep();
    scheduleRetentionTick();
}

void AppDelegate::scheduleRetentionTick()
{
    if (!m_clipboard)
        return;
    m_clipboard->retentionTimer =
        platform::schedule(m_services.hub.mainQueue, retentionSweepIntervalSeconds, weakly([](AppDelegate &self) {
                               self.runRetentionSweep();
                               self.scheduleRetentionTick();
                           }));
}

void AppDelegate::runRetentionSweep()
{
    if (!m_clipboard)
        return;
    const std::optional<double> cutoff = m_clipboard->retention->cutoff(m_services.now());
    if (!cutoff)
        return;
    try {
        m_clipboard->store->deleteItems(*cutoff);
    } catch (const std::exception &error) {
        clipboard::ClipboardLogger::sync().error(
            QStringLiteral("retention sweep failed: %1").arg(QString::fromUtf8(error.what())));
    }
}

void AppDelegate::installStatusItem()
{
    StatusMenuBuilder::Actions actions;
    actions.showOndrel = weakly([](AppDelegate &self) { self.showOndrelClicked(); });
    actions.sendFeedback = weakly([](AppDelegate &self) { self.sendFeedbackClicked(); });
    actions.quit = weakly([](AppDelegate &self) { self.quitClicked(); });
    // The item exists even where no tray host shows it: its menu is also the
    // notch's context menu.
    m_statusItem = std::make_unique<StatusItem>(std::move(actions));
    m_statusItem->setOnActivated(weakly([](AppDelegate &self) { self.showOndrelClicked(); }));
    applyStatusItemPresentation(false);

    StatusMenuBuilder &menu = m_statusItem->menuBuilder();
    // Settings, dictation and file transcription have nothing to open in this
    // build: their items show, disabled, rather than doing nothing.
    for (const StatusMenuBuilder::ID id : {StatusMenuBuilder::ID::OpenSettings, StatusMenuBuilder::ID::StartDictation,
                                           StatusMenuBuilder::ID::TranscribeFile}) {
        if (QAction *item = menu.item(id))
            item->setEnabled(false);
    }
    menu.rebuild();
    MenuBarIconWiring::wire(*m_menuBarIconSettings, weakly([](AppDelegate &self, bool visible) {
                                if (self.m_statusItem)
                                    self.m_statusItem->setVisible(visible);
                            }));
    if (!StatusItem::isTrayAvailable())
        launchLog().notice(QStringLiteral("the desktop shows no tray icons; the status menu opens from the hub "
                                          "(secondary click)"));
}

void AppDelegate::applyStatusItemPresentation(bool isRecording)
{
    if (!m_statusItem)
        return;
    // With the notch the limits show in the hub; no meeting or update feeds exist yet.
    m_statusItem->apply(stt::StatusItemPresentation::make(isRecording, std::nullopt, std::nullopt), false,
                        std::nullopt);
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

void AppDelegate::buildModuleRuntime()
{
    // No module of this build has a shortcut, watcher or feature switch to
    // bind yet; features add their bindings here as they are wired in.
    m_moduleRuntime = std::make_unique<hub::ModuleRuntime>(
        std::vector<hub::ModuleRuntime::HotkeyBinding>{}, std::vector<hub::ModuleRuntime::ObserverBinding>{},
        std::vector<hub::ModuleRuntime::AllowanceBinding>{},
        weakly([](AppDelegate &self, const QString &id) { self.m_shortcutCatalog->remove(id); }),
        std::function<void()>(), std::function<void()>());
    m_moduleRuntime->apply(m_moduleAvailability->off());
    m_moduleAvailability->setOnChange(weakly([](AppDelegate &self) {
        if (self.m_moduleRuntime)
            self.m_moduleRuntime->apply(self.m_moduleAvailability->off());
        self.applyGlance();
    }));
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

void AppDelegate::stopRetentionSweeper()
{
    if (m_clipboard)
        m_clipboard->retentionTimer.reset();
}

void AppDelegate::stopClipboardCapture()
{
    if (m_clipboard && m_clipboard->capture)
        m_clipboard->capture->stop();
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

void AppDelegate::stopMenuSearch()
{
    if (m_menuSearch)
        m_menuSearch->stop();
}

// MARK: Surfaces

core::HubSurfaceID AppDelegate::kindForScreen(std::optional<int> screenID) const
{
    std::optional<platform::ScreenInfo> screen;
    if (screenID)
        screen = hub::ScreenIdentification::resolvedScreen(m_services.hub.screens, *screenID);
    const bool hasNotch = screen && screen->safeAreaTop > 0;
    // Only the notch surface exists in this build (see chooseSurfaceKind), so
    // a display that would take the bubble gets it too.
    [[maybe_unused]] const core::HubSurfaceID preferred =
        hub::HubSurfaceSelection::choose(hasNotch, m_hubSurfacePreferenceSettings->preference());
    return core::HubSurfaceID::Notch;
}

std::shared_ptr<MountedSurface> AppDelegate::makeSurface(std::optional<int> screenID, core::HubSurfaceID)
{
    auto mounted = std::make_shared<MountedSurface>();
    mounted->scheduler = std::make_unique<hub::TimerHubHoverOpenScheduler>(m_services.hub.mainQueue);
    const std::optional<platform::ScreenInfo> screen =
        screenID ? hub::ScreenIdentification::resolvedScreen(m_services.hub.screens, *screenID) : std::nullopt;
    mounted->surface =
        std::make_unique<hub::NotchSurface>(m_services.hub, screen, *mounted->scheduler, m_services.accessibilityReader);
    hub::NotchSurface &surface = *mounted->surface;
    surface.setAccentStore(m_accentStore);
    surface.setFullScreenVisibility(m_fullScreenVisibility);
    surface.setOpenSettings(m_hubOpenSettings);
    surface.setSwipeGestureSettings(m_swipeGestureSettings);
    return mounted;
}

void AppDelegate::wireSurface(const std::shared_ptr<MountedSurface> &mounted, std::optional<int> screenID)
{
    hub::NotchSurface &surface = *mounted->surface;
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
    // A tapped glance runs its pending action first; no glance offers one yet.
    surface.onClick = promoteAndOpen;
    surface.onHoverOpen = promoteAndOpen;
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
        hub::NotchSurface &peer = *m_peerSurfaces.value(id)->surface;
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
    return m_primary ? m_primary->surface.get() : nullptr;
}

hub::NotchSurface *AppDelegate::peerSurface(int screenID) const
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
    if (m_clipboard && m_clipboard->hubAdapter) {
        try {
            m_clipboard->hubAdapter->sync();
        } catch (const std::exception &error) {
            clipboard::ClipboardLogger::sync().error(
                QStringLiteral("click-triggered sync failed: %1").arg(QString::fromUtf8(error.what())));
        }
    }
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
    if (m_primary)
        m_primary->surface->setClickAwayDismissSuppressed(false);
    if (m_expansionController)
        m_expansionController->collapse();
    if (m_primary)
        m_primary->surface->setExpandedContentActive(false);
    m_glanceState.isExpanded = false;
    applyGlance();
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
    if (!m_primary)
        return;
    const double now = m_services.now();
    if (m_flash && now >= m_flash->expiresAt)
        m_flash.reset();
    // Switched-off modules show no glance; the stored lines stay for when they come back.
    const ShownGlance shown = ShellGlance::compose(
        m_flash, hub::GlanceModuleFilter::filtered(m_glanceState, m_moduleAvailability->off()), m_glancePolicy, now);
    m_primary->surface->setCompactGlanceIsAmbient(shown.isAmbient);
    m_primary->surface->setCompactGlanceText(shown.text);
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
