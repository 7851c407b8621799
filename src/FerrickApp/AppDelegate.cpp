/*
 * Builds the application's long-lived objects, wires the features to each other and takes them
 * through one launch and one teardown. The constructor makes the settings first, then the list of
 * feature assemblies, then the holders for surfaces, status item and settings page, which work
 * over both. Launch and teardown collect named steps from the delegate, the holders and the
 * assemblies, put them into a fixed order and run them in turn, each direction at most once. In
 * between, features reach one another through the lookups at the end, which cope with a feature
 * that is absent.
 */
#include "FerrickApp/AppDelegate.h"

#include "FerrickApp/audio/AudioAssembly.h"
#include "FerrickApp/bubble/BubbleAssembly.h"
#include "FerrickApp/calendar/CalendarAssembly.h"
#include "FerrickApp/chassistap/ChassisTapAssembly.h"
#include "FerrickApp/clipboard/ClipboardAssembly.h"
#include "FerrickApp/dictation/DictationRuntime.h"
#include "FerrickApp/dictation/DictationShellAssembly.h"
#include "FerrickApp/focus/FocusTimerAssembly.h"
#include "FerrickApp/keyboard/KeyboardAssembly.h"
#include "FerrickApp/limits/LimitsAssembly.h"
#include "FerrickApp/media/MediaAssembly.h"
#include "FerrickApp/menusearch/MenuSearchAssembly.h"
#include "FerrickApp/notes/NotesAssembly.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/permissions/PermissionsAssembly.h"
#include "FerrickApp/settings/SettingsPageAssembly.h"
#include "FerrickApp/shelf/ShelfAssembly.h"
#include "FerrickApp/shell/AppShortcuts.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/shell/statusitem/StatusItem.h"
#include "FerrickApp/shell/statusitem/StatusItemAssembly.h"
#include "FerrickApp/switcher/SwitcherAssembly.h"
#include "FerrickApp/textcheck/TextCheckAssembly.h"
#include "FerrickApp/updates/UpdatesAssembly.h"
#include "FerrickApp/utilities/UtilitiesAssembly.h"
#include "FerrickApp/welcome/WelcomeAssembly.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/MenuBarIconSettings.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickCore/VersionBannerSettings.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickHub/FullScreenVisibilitySettings.h"
#include "FerrickHub/HubOpenSettings.h"
#include "FerrickHub/HubPanelContentProvider.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubSurfacePreferenceSettings.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickHub/ModuleRuntime.h"
#include "FerrickHub/ModuleShutdownConfirmation.h"
#include "FerrickHub/NotchSwipeGesture.h"
#include "FerrickHub/PanelStyleSettingsRow.h"
#include "FerrickHub/ScreenSelectionSettings.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickSettings/SettingsPanelView.h"
#include "FerrickUpdate/GentleUpdateReminder.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "Platform/DefaultsStore.h"
#include "Platform/HotkeyEventTransport.h"
#include "Platform/Logger.h"
#include "Platform/SnapshotWriter.h"
#include "Platform/TestControlChannel.h"
#include "FerrickApp/shell/FacesTestChannel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>

namespace ferrick::app {

// Wraps a function taking the delegate into a closure for the outside: one called with (x, y,
// window) runs f(self, x, y, window). The wrapper returns nothing, so closures that owe their
// caller a value lock m_alive by hand and choose their own fallback.
template<typename F>
auto AppDelegate::weakly(F f)
{
    // Closures handed to other objects never keep the delegate alive and do
    // nothing once it is gone.
    return [alive = std::weak_ptr<AppDelegate *>(m_alive), f](auto &&...args) {
        // m_alive owns only a pointer to the delegate, not the delegate itself. Locking it
        // therefore tells whether the delegate still exists but does not prolong its life.
        if (const auto self = alive.lock())
            f(**self, std::forward<decltype(args)>(args)...);
    };
}

// The list owns the assembly and the returned pointer is borrowed; it stays valid as the list
// grows, because only the unique_ptr moves. The order of calls is the order in which assemblies
// are later asked for steps, tab pages and bindings, and its reverse is the order in which they
// end.
template<typename A>
A *AppDelegate::adopt()
{
    // The assembly receives the delegate while the delegate's own constructor is still running.
    // Its constructor must not reach for the surfaces, the status item or the settings page, which
    // are made after the last assembly.
    auto assembly = std::make_unique<A>(FeatureContext{m_services, *this});
    A *adopted = assembly.get();
    m_assemblies.push_back(std::move(assembly));
    return adopted;
}

// The order of the body matters: each object may use only those made above it. Settings come first
// because assemblies and holders take them, and the three holders come last because they are given
// the filled list of assemblies.
AppDelegate::AppDelegate(AppServices services)
    : m_services(std::move(services))
    , m_alive(std::make_shared<AppDelegate *>(this))
{
    platform::DefaultsStore &defaults = m_services.hub.defaults;
    m_shortcutCatalog = std::make_unique<core::ShortcutCatalog>(AppShortcuts::declaredInSwiftUI());
    m_liveBindingsStore = std::make_unique<LiveBindingsStore>(defaults);
    // A run without one of the transport factories passes null in its place, so the router is
    // always created.
    m_hotkeyRouter = std::make_unique<core::HotkeyRouter>(
        m_services.makeActiveHotkeyTransport ? m_services.makeActiveHotkeyTransport() : nullptr,
        m_services.makeFallbackHotkeyTransport ? m_services.makeFallbackHotkeyTransport() : nullptr,
        m_services.hub.mainQueue);
    m_versionBanner = std::make_unique<core::VersionBannerSettings>(defaults);
    // Settings held by shared_ptr are handed to the surfaces as shared owners. Those held by
    // unique_ptr are passed on as references, so the delegate must keep them for as long as the
    // surfaces and the settings page exist.
    m_fullScreenVisibility = std::make_shared<hub::FullScreenVisibilitySettings>(defaults);
    m_hubOpenSettings = std::make_shared<hub::HubOpenSettings>(defaults);
    m_swipeGestureSettings = std::make_shared<hub::NotchSwipeGestureSettings>(defaults);
    m_accentStore = std::make_shared<design::AccentStore>(defaults, true);
    m_hubSurfacePreferenceSettings = std::make_unique<hub::HubSurfacePreferenceSettings>(defaults);
    m_screenSelectionSettings = std::make_unique<hub::ScreenSelectionSettings>(defaults);
    m_menuBarIconSettings = std::make_unique<core::MenuBarIconSettings>(defaults);
    m_updateReminder = std::make_unique<update::GentleUpdateReminder>();
    // Hub panel and modules: only what this build has is offered in the hub.
    const hub::HubPanelFeatures features = hubPanelFeatures();
    // The same feature set goes to the panel model further down, so the switches for modules and
    // the panel agree on what this build offers.
    m_moduleAvailability = std::make_unique<hub::ModuleAvailabilityStore>(defaults, features.modules);
    // The features, each in its own assembly; adding one is a line here.
    adopt<PermissionsAssembly>();
    // Before the panel model, which refers to its search.
    MenuSearchAssembly *menuSearch = adopt<MenuSearchAssembly>();
    adopt<BubbleAssembly>();
    ClipboardAssembly *clipboard = adopt<ClipboardAssembly>();
    // After the clipboard: the Shortcuts page lists its recorder second.
    NotesAssembly *notes = adopt<NotesAssembly>();
    adopt<UpdatesAssembly>();
    DictationShellAssembly *dictation = adopt<DictationShellAssembly>();
    adopt<AudioAssembly>();
    adopt<ShelfAssembly>();
    SwitcherAssembly *switcher = adopt<SwitcherAssembly>();
    adopt<UtilitiesAssembly>();
    adopt<KeyboardAssembly>();
    adopt<ChassisTapAssembly>();
    adopt<MediaAssembly>();
    adopt<LimitsAssembly>();
    CalendarAssembly *calendar = adopt<CalendarAssembly>();
    // The timer's section sits in the calendar's Focus tab.
    calendar->setTimerSectionFactory(adopt<FocusTimerAssembly>()->timerSectionFactory());
    adopt<TextCheckAssembly>();
    // The welcome keeps company with four assemblies adopted before it. Being adopted last it is
    // also destroyed first, so the pointers given here stay valid for its whole life; an assembly
    // it uses must not be adopted after it.
    adopt<WelcomeAssembly>()->setFeatures(
        {dictation, clipboard, notes, switcher,
         weakly([](AppDelegate &self) { self.relaunchForScreenRecordingGrant(); })});
    m_hubPanelModel = std::make_unique<hub::HubPanelModel>(features, menuSearch->model());
    // The activity is asked for at the moment of a shutdown question, not stored now. Once the
    // delegate is gone the answer is an empty activity.
    m_moduleShutdown = std::make_unique<hub::ModuleShutdownConfirmation>(
        *m_moduleAvailability, [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
            const auto self = alive.lock();
            return self && *self ? (*self)->moduleActivity() : hub::ModuleActivity{};
        });

    // The shell's own holders, over the settings above and every assembly.
    m_surfaces = std::make_unique<HubSurfaces>(
        m_services,
        HubSurfaces::Settings{*m_hubSurfacePreferenceSettings, *m_screenSelectionSettings, *m_versionBanner,
                              *m_moduleAvailability, m_fullScreenVisibility, m_hubOpenSettings, m_swipeGestureSettings,
                              m_accentStore},
        m_assemblies);
    // The permission feature is passed as a lookup instead of a pointer, so each use sees the
    // current state, including null while the assembly has none.
    m_statusItem = std::make_unique<StatusItemAssembly>(
        StatusItemAssembly::Context{m_services, *m_surfaces, *m_hubSurfacePreferenceSettings, *m_menuBarIconSettings,
                                    *m_accentStore, *m_updateReminder, m_assemblies,
                                    [alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> PermissionFeature * {
                                        const auto self = alive.lock();
                                        return self ? (*self)->permissions() : nullptr;
                                    }},
        StatusItemAssembly::Actions{
            weakly([](AppDelegate &self) { self.m_surfaces->handleNotchClick(); }),
            weakly([](AppDelegate &self, hub::SettingsSection section) { self.openSettings(section); }),
            weakly([](AppDelegate &self) { self.quit(); })});
    // Surfaces and status item need each other. The surfaces exist first and the status item takes
    // them by reference, so the way back is set here, once both are made.
    m_surfaces->setOnContextMenu(
        weakly([](AppDelegate &self, int x, int y, QWidget *window) {
            self.m_statusItem->showContextMenu(x, y, window);
        }));
    m_surfaces->setStripStatusMenu([alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> QMenu * {
        const auto self = alive.lock();
        return self ? (*self)->m_statusItem->menuWithoutTray() : nullptr;
    });
    // The panel style, the shortcut router and the menu directions are read through closures when
    // the page needs them. A pointer to the router stored here would dangle after the "global
    // shortcuts" teardown step, which destroys it.
    m_settingsPage = std::make_unique<SettingsPageAssembly>(SettingsPageAssembly::Context{
        m_services, *m_surfaces, *m_hubPanelModel, *m_moduleAvailability, *m_moduleShutdown, *m_shortcutCatalog,
        *m_accentStore, *m_hubOpenSettings, *m_fullScreenVisibility, *m_screenSelectionSettings,
        *m_swipeGestureSettings, *m_versionBanner, *m_menuBarIconSettings, m_assemblies,
        [alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> hub::PanelStyleSettings * {
            const auto self = alive.lock();
            return self ? (*self)->m_statusItem->panelStyleSettings() : nullptr;
        },
        [alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> core::HotkeyRouter * {
            const auto self = alive.lock();
            return self ? (*self)->m_hotkeyRouter.get() : nullptr;
        },
        [alive = std::weak_ptr<AppDelegate *>(m_alive)] {
            const auto self = alive.lock();
            // The router can be gone while the delegate is still alive, after the "global
            // shortcuts" teardown step; the answer is then false.
            return self && (*self)->m_hotkeyRouter && (*self)->m_hotkeyRouter->isExclusive();
        },
        weakly([](AppDelegate &self) { self.quit(); }),
        [alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> std::optional<QString> {
            const auto self = alive.lock();
            // With a tray available there is nothing to explain and the page gets no text. Only
            // without one does it get directions, made from the place where the menu is found at
            // that moment.
            if (!self || StatusItem::isTrayAvailable())
                return std::nullopt;
            return statusMenuDirections((*self)->m_statusItem->menuPlace());
        }});
}

// Called in the constructor before the first assembly is adopted, so it must not read the
// assemblies or the holders.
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
    // Covers a delegate destroyed without a regular quit. One that never launched skips the
    // teardown steps, since nothing was started, but still goes through the releases below.
    if (m_launched && !m_terminated)
        applicationWillTerminate();
    // Surfaces first: their windows hold closures over the settings below.
    m_surfaces->releasePeers();
    // Assemblies let go of what they hold while the primary surface still exists, the newest
    // first, as a later one may use an earlier one. They are then removed one at a time from the
    // back because a vector's own destruction promises no such order.
    for (auto it = m_assemblies.rbegin(); it != m_assemblies.rend(); ++it)
        (*it)->releaseBeforeSurfaces();
    m_surfaces->releasePrimary();
    // The assemblies end in reverse order, while what they share still exists.
    while (!m_assemblies.empty())
        m_assemblies.pop_back();
}

// Joins two things by name: the list says when a step runs, the offers say what it does. A new
// step needs both, spelled alike. The offers come from the holders and assemblies, so this can be
// called only on a fully constructed delegate.
std::vector<AppDelegate::Step> AppDelegate::launchSteps()
{
    // The one launch order; the holders and assemblies offer the steps named here.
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
        // Before any notification names the entry; nothing needs it before the glance.
        QStringLiteral("application entry"),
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
        QStringLiteral("chassis tap"),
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
    // The delegate's own steps. Their place here is not their place in the launch: "application
    // entry" is offered second but is listed after "version banner". They capture the plain
    // delegate pointer, so they must be run while it lives, as the launch loop does.
    std::vector<Step> offered{
        {QStringLiteral("typefaces"), [this] {
             if (m_services.registerTypefaces)
                 m_services.registerTypefaces();
         }},
        {QStringLiteral("application entry"), [this] {
             if (m_services.installApplicationEntry)
                 m_services.installApplicationEntry();
         }},
        {QStringLiteral("appearance"), [this] { observeAppearance(); }},
        {QStringLiteral("hub panel"), [this] { installHubPanel(); }},
        {QStringLiteral("module runtime"), [this] { buildModuleRuntime(); }},
    };
    // The loop variable is a copy on purpose: elements of a braced list are const, and the steps
    // could not be moved out of them.
    for (std::vector<Step> holderSteps : {m_surfaces->launchSteps(), m_statusItem->launchSteps(),
                                          m_settingsPage->launchSteps()})
        for (Step &step : holderSteps)
            offered.push_back(std::move(step));
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        for (Step &step : assembly->launchSteps())
            offered.push_back(std::move(step));
    return orderedSteps(std::move(offered), order);
}

// Works like launchSteps() with its own list, which is not the launch list reversed. The settings
// page is not asked, as it is no source of teardown steps here.
std::vector<AppDelegate::Step> AppDelegate::teardownSteps()
{
    // The one teardown order; the holders and assemblies offer the steps named here.
    static const QStringList order{
        // What the person typed and changed is stored (or kept beside notes.db)
        // first: any step after it may wait on the display, which a stopped X
        // server never answers, until the quit's bound ends the process.
        QStringLiteral("notes draft"),
        // Every window goes before the features its views use.
        QStringLiteral("hub windows"),
        // No request goes on, and its dialog closes, while the rest stops.
        QStringLiteral("permission coordinator"),
        QStringLiteral("dock previews"),
        QStringLiteral("window switcher"),
        QStringLiteral("calendar"),
        QStringLiteral("screen changes"),
        QStringLiteral("peer surfaces"),
        QStringLiteral("retention sweeper"),
        QStringLiteral("clipboard panel"),
        QStringLiteral("notes shortcut"),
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
        QStringLiteral("chassis tap"),
        QStringLiteral("keep awake"),
        QStringLiteral("usage limits"),
        QStringLiteral("status item"),
        QStringLiteral("engine programs"),
        QStringLiteral("menu search"),
        // The welcome stops last, as it always ran: its pollers only read the features above.
        QStringLiteral("welcome window"),
    };
    // From this step on the router is null, which is why the closures given to the settings page
    // check for it. The list places it after the features' own stops, such as "dictation" and
    // "notes shortcut".
    std::vector<Step> offered{
        // Ungrabs every chord and joins the transports' threads.
        {QStringLiteral("global shortcuts"), [this] { m_hotkeyRouter.reset(); }},
    };
    for (std::vector<Step> holderSteps : {m_surfaces->teardownSteps(), m_statusItem->teardownSteps()})
        for (Step &step : holderSteps)
            offered.push_back(std::move(step));
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        for (Step &step : assembly->teardownSteps())
            offered.push_back(std::move(step));
    return orderedSteps(std::move(offered), order);
}

void AppDelegate::applicationDidFinishLaunching()
{
    // A second call does nothing. The flag is set before the first step, so a step that leads back
    // here cannot start the launch again, and the destructor knows that there is something to tear
    // down.
    if (m_launched)
        return;
    m_launched = true;
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    for (const Step &step : launchSteps()) {
        launchLog().debug(QStringLiteral("launch step: %1").arg(step.name));
        // Logged before the step runs, so a step that does not return is still the last entry. The
        // prefix lets the launch snapshot tell these entries from teardown ones.
        m_stepLog.append(QStringLiteral("launch:") + step.name);
        // Read afresh for each step. Time spent presenting windows after the glance step is
        // therefore charged to no step, but it does show in the time into the launch of the steps
        // that follow. A step of 2500000 ns is logged as 2.50 ms.
        const qint64 startedNs = sinceLaunch.nsecsElapsed();
        step.run();
        // Each step's share of the launch, for finding what delays the first glance.
        const qint64 endedNs = sinceLaunch.nsecsElapsed();
        launchLog().debug(QStringLiteral("launch step done: %1 in %2 ms, %3 ms into the launch")
                              .arg(step.name)
                              .arg(double(endedNs - startedNs) / 1e6, 0, 'f', 2)
                              .arg(double(endedNs) / 1e6, 0, 'f', 1));
        // The glance is up: it reaches the screen before the other features start.
        if (step.name == lastStepBeforeTheGlance() && m_services.presentShownWindows)
            m_services.presentShownWindows();
    }
    writeLaunchSnapshotIfArmed();
}

// The process number keeps the files of several running copies apart: process 4242 uses the name
// "launch-4242".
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
    // Counts launch entries only: "launch:shelf" adds 1, "teardown:shelf" adds 0.
    for (const QString &entry : m_stepLog)
        steps += entry.startsWith(QLatin1String("launch:")) ? 1 : 0;
    platform::SnapshotWriter::write(launchSnapshotPath(pid), QJsonObject{{QStringLiteral("launched"), true},
                                                                         {QStringLiteral("pid"), pid},
                                                                         {QStringLiteral("steps"), steps}});
}

// Runs at most once, whether the quit or the destructor gets here first. It does not ask whether a
// launch took place; the destructor checks that before calling.
void AppDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    // Set before the steps run, so a step that leads back here returns at once instead of stopping
    // features twice.
    m_terminated = true;
    for (const Step &step : teardownSteps()) {
        launchLog().debug(QStringLiteral("teardown step: %1").arg(step.name));
        m_stepLog.append(QStringLiteral("teardown:") + step.name);
        step.run();
    }
}

// MARK: The delegate's own launch steps

void AppDelegate::observeAppearance()
{
    // Without this service the system's light or dark state is never passed to the accent store
    // from here.
    if (!m_services.observeAppearance)
        return;
    m_appearanceObserver = m_services.observeAppearance(
        weakly([](AppDelegate &self, bool isDark) { self.m_accentStore->appearance().setSystemIsDark(isDark); }));
}

// Collects everything the panel needs into one set of inputs and then moves it into the content
// provider. Assemblies must add their pages before that move, and nothing may read the inputs
// after it.
void AppDelegate::installHubPanel()
{
    m_hubPanelModel->setModuleAvailability(m_moduleAvailability.get());
    hub::HubTabPanelInputs inputs;
    inputs.panel = m_hubPanelModel.get();
    inputs.moduleAvailability = m_moduleAvailability.get();
    inputs.moduleShutdown = m_moduleShutdown.get();
    inputs.onDismiss = weakly([](AppDelegate &self) { self.dismissHubPanel(); });
    // Decided once, here: if the status item has no panel style settings at this point, the panel
    // gets no such row. The launch list therefore matters, with "panel style" placed ahead of "hub
    // panel". The row refers to the settings without owning them.
    if (hub::PanelStyleSettings *panelStyle = m_statusItem->panelStyleSettings())
        inputs.makePanelStyleRow = [panelStyle]() -> QWidget * { return new hub::PanelStyleSettingsRow(*panelStyle); };
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addTabPages(inputs);
    // While the shelf is active a click elsewhere must not close the panel.
    inputs.onShelfActiveChanged = weakly(
        [](AppDelegate &self, bool active) { self.m_surfaces->setClickAwayDismissSuppressed(active); });
    // Makes a new view at each call, from the settings page's state at that time, and leaves the
    // widget to the caller. Null means that the delegate is gone.
    inputs.makeSettingsPage = [alive = std::weak_ptr<AppDelegate *>(m_alive)]() -> QWidget * {
        const auto self = alive.lock();
        if (!self)
            return nullptr;
        AppDelegate &delegate = **self;
        return new settings::SettingsPanelView(*delegate.m_hubPanelModel, delegate.m_shortcutCatalog.get(),
                                               delegate.m_settingsPage->currentView());
    };
    // Every surface, the ones made later too, gets this provider.
    m_surfaces->setContentProvider(hub::HubPanelContentProvider::make(std::move(inputs)));
    // The channel needs the notifications service by reference, so a run without it has no channel
    // at all.
    if (m_services.notifications)
        m_facesChannel = FacesTestChannel::make(*m_hubPanelModel, m_services.testChannelsAllowed, m_services.hub.defaults,
                                                *m_services.notifications);
}

// Listed as the last launch step, so every assembly has been through its own steps before it is
// asked for the shortcuts, observers and allowances that follow a module's switch.
void AppDelegate::buildModuleRuntime()
{
    ModuleBindings bindings;
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addModuleBindings(bindings);
    m_moduleRuntime = std::make_unique<hub::ModuleRuntime>(
        std::move(bindings.hotkeys), std::move(bindings.observers), std::move(bindings.allowances),
        weakly([](AppDelegate &self, const QString &id) { self.m_shortcutCatalog->remove(id); }),
        std::move(bindings.cancelDictation), std::function<void()>());
    // Brings the features in line with the modules already switched off, before changes are
    // listened for. Later switches go through the closure below, which applies the full set again
    // and then refreshes the glance.
    m_moduleRuntime->apply(m_moduleAvailability->off());
    m_moduleAvailability->setOnChange(weakly([](AppDelegate &self) {
        if (self.m_moduleRuntime)
            self.m_moduleRuntime->apply(self.m_moduleAvailability->off());
        self.applyGlance();
    }));
}

// MARK: What the assemblies share

void AppDelegate::openSettings(hub::SettingsSection section)
{
    // The section is chosen before the panel is presented, so the panel comes up showing it;
    // showTab() keeps the same order.
    m_hubPanelModel->openSettings(section);
    presentHubPanel();
}

void AppDelegate::showTab(hub::HubTab tab)
{
    m_hubPanelModel->selectTab(tab);
    presentHubPanel();
}

void AppDelegate::relaunchForScreenRecordingGrant()
{
    PermissionFeature *feature = permissions();
    permissions::PermissionCoordinator *coordinator = feature ? &feature->coordinator() : nullptr;
    // Marked before the relaunch, because after a successful one this process is already quitting.
    // If the relaunch fails the mark is taken back below, so that a later ordinary start is not
    // mistaken for the one after the grant. Without a permission feature the relaunch goes ahead
    // unmarked.
    if (coordinator)
        coordinator->markRelaunchForGrant();
    if (!relaunchAndQuit(QStringLiteral("[welcome] could not restart for the Screen Recording grant: ")) && coordinator)
        coordinator->consumeRelaunchForGrant();
}

// Quits only after the relaunch reports success, so a failure leaves the running application in
// place. False means that nothing was stopped, and the log says whether the relaunch failed or
// this run has no means to do it.
bool AppDelegate::relaunchAndQuit(const QString &failureMessage)
{
    if (m_services.relaunch && m_services.relaunch()) {
        quit();
        return true;
    }
    launchLog().error(failureMessage
                      + (m_services.relaunch ? QStringLiteral("the relaunch could not start")
                                             : QStringLiteral("this run cannot relaunch")));
    return false;
}

void AppDelegate::quit()
{
    if (m_services.quit)
        m_services.quit();
}

void AppDelegate::flashWithText(const QString &text, double durationSeconds)
{
    m_surfaces->flashWithText(text, durationSeconds);
}

void AppDelegate::flashWithTapAction(const QString &text, std::function<void()> action)
{
    m_surfaces->flashWithTapAction(text, std::move(action));
}

void AppDelegate::applyStatusItemPresentation(bool isRecording)
{
    m_statusItem->applyPresentation(isRecording);
}

std::shared_ptr<hub::MountableHubSurface> AppDelegate::sharedPrimarySurface()
{
    return m_surfaces->sharedPrimarySurface();
}

SettingsFeature *AppDelegate::settingsFeature() const
{
    return m_settingsPage->feature();
}

StatusMenuBuilder *AppDelegate::statusMenu() const
{
    return m_statusItem->statusMenu();
}

StatusMenuPlace AppDelegate::statusMenuPlace() const
{
    return m_statusItem->menuPlace();
}

// Put together anew at each call: every assembly adds its part to one value, so a feature with
// something to report needs no change here. The strip inputs below are gathered the same way.
update::UpdateActivity AppDelegate::activity() const
{
    update::UpdateActivity activity;
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addActivity(activity);
    return activity;
}

hub::BubbleStripFeed::Inputs AppDelegate::stripInputs() const
{
    hub::BubbleStripFeed::Inputs inputs;
    for (const std::unique_ptr<FeatureAssembly> &assembly : m_assemblies)
        assembly->addStripInputs(inputs);
    return inputs;
}

// Null has two causes, here and in the lookups below: the assembly is not in the list, or it is
// there but has no such object at the moment. Callers check each time and should not keep the
// pointer past teardown.
PermissionFeature *AppDelegate::permissions() const
{
    const auto *found = assembly<PermissionsAssembly>();
    return found ? found->feature() : nullptr;
}

ClipboardCaptureChain *AppDelegate::clipboardCapture() const
{
    const auto *found = assembly<ClipboardAssembly>();
    return found ? found->capture() : nullptr;
}

audio::AudioController *AppDelegate::audioController() const
{
    const auto *found = assembly<AudioAssembly>();
    return found ? found->audioController() : nullptr;
}

// One level deeper than the other lookups: the coordinator is part of the dictation runtime, so
// the pointer is valid only as long as that runtime exists.
FileTranscriptionCoordinator *AppDelegate::fileTranscription() const
{
    const auto *found = assembly<DictationShellAssembly>();
    DictationRuntime *dictation = found ? found->dictation() : nullptr;
    return dictation ? &dictation->fileTranscription() : nullptr;
}

// False covers both a missing dictation runtime and a runtime whose engine cannot be used.
bool AppDelegate::speechEngineAvailable() const
{
    const auto *found = assembly<DictationShellAssembly>();
    const DictationRuntime *dictation = found ? found->dictation() : nullptr;
    return dictation && dictation->isEngineAvailable();
}

notes::NotesStore *AppDelegate::notesStore() const
{
    const auto *found = assembly<NotesAssembly>();
    return found ? found->store() : nullptr;
}

media::MediaController *AppDelegate::mediaController() const
{
    const auto *found = assembly<MediaAssembly>();
    return found ? found->controller() : nullptr;
}

// Unlike the other lookups, absence counts as consent: without a calendar nothing here holds
// dictation back, so the answer is true.
bool AppDelegate::dictationMayResume()
{
    auto *found = assembly<CalendarAssembly>();
    return !found || found->dictationMayResume();
}

textcheck::TextCheckSession *AppDelegate::textCheckSession()
{
    auto *found = assembly<TextCheckAssembly>();
    return found ? found->session() : nullptr;
}

} // namespace ferrick::app
