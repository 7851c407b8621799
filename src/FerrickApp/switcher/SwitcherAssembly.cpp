/*
 * Builds the Alt+Tab switcher from the platform's factories, lends parts of it to the dock
 * previews and takes it down again. `start()` creates the objects from the window list upwards and
 * leaves `m_controller` null when a facility is missing, which the other methods test before
 * acting. `startDockPreviews()` borrows the capturer, source and icons made there, so it must come
 * second, and `stop()` releases everything in dependency order. Raises and icon reads run on two
 * serial queues, and icons return through the main queue. The settings page reaches the running
 * controllers through closures that check the assembly's alive token.
 */
#include "FerrickApp/switcher/SwitcherAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/AppShortcuts.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickApp/switcher/DockPreviewFeature.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/ActivationHistory.h"
#include "FerrickDock/LiveSwitcherWindowSource.h"
#include "FerrickDock/LiveWindowCapturer.h"
#include "FerrickDock/SwitcherAppIcon.h"
#include "FerrickDock/SwitcherTapMapping.h"
#include "FerrickDock/SwitcherTestChannel.h"
#include "FerrickDock/WindowRaiser.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "FerrickDock/WindowSwitcherPanel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickSettings/PreviewsTab.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Logger.h"
#include "Platform/RunningWindowList.h"
#include "Platform/ScreenService.h"
#include "Platform/SerialQueue.h"
#include "Platform/SwitchKeyTap.h"
#include "Platform/WindowActivation.h"
#include "Platform/WindowImageCapture.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <thread>

namespace ferrick::app {

namespace {

// Built on the first call. C++ makes the initialisation of a local static thread-safe, which
// matters because the raise queue's worker logs through it too.
const platform::Logger &switcherLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.dock"), QStringLiteral("switcher"));
    return logger;
}

// Serves both the log and the settings page, which shows just the text for a chord held elsewhere.
// With no default label, compilers that check switches over enums can point out a cause added
// later without a text.
QString describe(dock::WindowSwitcherController::TapCause cause)
{
    switch (cause) {
    case dock::WindowSwitcherController::TapCause::ChordHeldElsewhere:
        return QStringLiteral("Alt+Tab is held by another program, usually the window manager; "
                              "free it there to use Ondrel's switcher");
    case dock::WindowSwitcherController::TapCause::NotTrusted:
        return QStringLiteral("the window switcher has no keyboard access (no Accessibility grant or no display)");
    case dock::WindowSwitcherController::TapCause::None:
        break;
    }
    return QStringLiteral("the window switcher's keys are installed");
}

/// Dock previews' two settings, under the keys their controller reads.
namespace dockPreviewSettings {

const QString enabledKey = QStringLiteral("ferrick.dockpreview.enabled");
const QString hoverDelayKey = QStringLiteral("ferrick.dockpreview.hoverDelayMS");

// A setting that was never stored counts as off.
bool isEnabled(const platform::DefaultsStore &defaults)
{
    return defaults.boolValue(enabledKey).value_or(false);
}

// The store holds milliseconds, the callers work in seconds: 250 reads as 0.25 and -40 as 0. A
// missing value gives 0.5, and so does a non-finite one, since an infinity would pass through
// `std::max` unchanged.
double hoverDelaySeconds(const platform::DefaultsStore &defaults)
{
    const std::optional<double> ms = defaults.doubleValue(hoverDelayKey);
    if (!ms || !std::isfinite(*ms))
        return 0.5;
    return std::max(0.0, *ms) / 1000;
}

// The inverse of `hoverDelaySeconds`: 0.25 is stored as 250. A negative or non-finite delay is
// stored as 0, so it reads back as no delay and not as the 0.5 default.
void setHoverDelay(platform::DefaultsStore &defaults, double seconds)
{
    const double stored = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    defaults.setValue(hoverDelayKey, stored * 1000);
}

} // namespace dockPreviewSettings

// Whatever is not Accessibility becomes ScreenRecording, so a further grant added to the page
// needs a branch of its own here.
permissions::PermissionKind kindOf(settings::PreviewsTab::Grant grant)
{
    return grant == settings::PreviewsTab::Grant::Accessibility ? permissions::PermissionKind::Accessibility
                                                                : permissions::PermissionKind::ScreenRecording;
}

} // namespace

// `m_dock` exists from construction, so `dockPreviews()` can dereference it before launch; the
// switcher's own objects stay null until `start()`.
SwitcherAssembly::SwitcherAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_dock(std::make_unique<DockPreviewFeature>())
{
}

// Covers an assembly destroyed without its teardown steps. After those steps the resets find empty
// pointers and do nothing, but `m_dock->stop()` is called again and has to bear that.
SwitcherAssembly::~SwitcherAssembly()
{
    stop();
}

// The order is binding: the dock previews need the capturer and source that the first step
// creates, and the warmer belongs to the feature started by the second. The closures hold a bare
// `this`, so the steps must run while the assembly lives.
std::vector<FeatureStep> SwitcherAssembly::launchSteps()
{
    return {{QStringLiteral("window switcher"), [this] { start(); }},
            {QStringLiteral("dock previews"), [this] { startDockPreviews(); }},
            {QStringLiteral("thumbnail cache warmer"), [this] { m_dock->startWarmer(); }}};
}

// The reverse of launch: the dock previews hold references to the capturer, source and icons, so
// they end before the switcher releases those.
std::vector<FeatureStep> SwitcherAssembly::teardownSteps()
{
    return {{QStringLiteral("dock previews"), [this] { m_dock->stop(); }},
            {QStringLiteral("window switcher"), [this] { stop(); }}};
}

void SwitcherAssembly::addModuleBindings(ModuleBindings &bindings)
{
    // Dock previews stop with the Previews module too, and their switch turns off.
    bindings.allowances.push_back({hub::HubModule::Previews, weakly<SwitcherAssembly>([](SwitcherAssembly &self, bool on) {
                                       if (self.m_dock)
                                           self.m_dock->setModuleAllowed(on);
                                   })});
    // The switcher belongs to the Previews module: switched off, it lets go of
    // Alt+Tab and its entry leaves the shortcut catalogue; on, it may run again
    // and the entry comes back. Both are safe to repeat.
    bindings.hotkeys.push_back(
        {hub::HubModule::Previews, core::ShortcutCatalog::windowsSwitcher().id,
         weakly<SwitcherAssembly>([](SwitcherAssembly &self) {
             if (self.m_controller)
                 self.m_controller->setModuleAllowed(true);
         }),
         weakly<SwitcherAssembly>([](SwitcherAssembly &self) {
             if (self.m_controller)
                 self.m_controller->setModuleAllowed(false);
         }),
         weakly<SwitcherAssembly>([](SwitcherAssembly &self) {
             // Without a controller nothing here answers the chord, so its entry is not put back
             // into the catalogue.
             if (!self.m_controller)
                 return;
             self.shell().shortcutCatalog().record(core::ShortcutCatalog::windowsSwitcher());
             self.recordLiveBinding();
         })});
}

// Called at launch and again when the module's entry comes back. The binding is installed first so
// that a snapshot, if one is written, is taken with it in place.
void SwitcherAssembly::recordLiveBinding()
{
    LiveBindingsStore &live = shell().liveBindings();
    live.install(core::ShortcutCatalog::windowsSwitcher().id, AppShortcuts::switcherBinding());
    live.writeShortcutSnapshotIfArmed();
}

void SwitcherAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // The hub may call this factory long after it was registered, so the weak token is tested
    // before `this` is touched; once the assembly is gone the tab gets no page.
    inputs.tabPages[hub::HubTab::Previews] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        return alive.lock() ? makePreviewsPage() : nullptr;
    };
}

// Fills the page with closures instead of values, so each call sees the present state. The widget
// is created without a parent and passes to the caller.
QWidget *SwitcherAssembly::makePreviewsPage()
{
    // The closures below capture this store by reference, so it must outlive the page.
    platform::DefaultsStore &defaults = services().hub.defaults;
    settings::PreviewsTab::Inputs inputs;
    // The running dock previews take the page's changes; without them the page writes the settings.
    const auto dockController = [alive = std::weak_ptr<void>(aliveToken()), this]() -> dock::DockPreviewController * {
        return alive.lock() && m_dock ? m_dock->controller() : nullptr;
    };
    // The getters read the store even while a controller runs, so a change made through the
    // controller shows here once it has reached the same key.
    inputs.dockPreviewsEnabled = [&defaults] { return dockPreviewSettings::isEnabled(defaults); };
    inputs.setDockPreviewsEnabled = [&defaults, dockController](bool on) {
        if (dock::DockPreviewController *controller = dockController())
            controller->setEnabled(on);
        else
            defaults.setValue(dockPreviewSettings::enabledKey, on);
    };
    inputs.hoverDelaySeconds = [&defaults] { return dockPreviewSettings::hoverDelaySeconds(defaults); };
    inputs.setHoverDelay = [&defaults, dockController](double seconds) {
        if (dock::DockPreviewController *controller = dockController())
            controller->setHoverDelay(seconds);
        else
            dockPreviewSettings::setHoverDelay(defaults, seconds);
    };
    // Dock previews re-read the grants themselves when the permission record changes.
    inputs.setDockGrants = [](bool, bool) {};
    // Decided when the page is built: a page made before `start()`, or on a desktop without a
    // switch tap, has no switcher section.
    if (m_controller) {
        settings::PreviewsTab::Switcher switcher;
        // Closures that return a value test the token by hand, so that they can answer false or an
        // empty text when the assembly is gone. The token comes first in the condition because
        // reading `m_controller` already needs a living `this`.
        switcher.isEnabled = [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() && m_controller && m_controller->isEnabled();
        };
        switcher.setEnabled = weakly<SwitcherAssembly>([](SwitcherAssembly &self, bool on) {
            if (self.m_controller)
                self.m_controller->setEnabled(on);
        });
        switcher.reconcile = weakly<SwitcherAssembly>([](SwitcherAssembly &self) {
            if (self.m_controller)
                self.m_controller->reconcile();
        });
        // Only a chord held by another program is worth a line of its own on
        // the page: a missing grant is already told by the page's own
        // Accessibility sentence and button, so its log text is not shown.
        switcher.cause = [alive = std::weak_ptr<void>(aliveToken()), this] {
            if (!alive.lock() || !m_controller
                || m_controller->tapCause() != dock::WindowSwitcherController::TapCause::ChordHeldElsewhere)
                return QString();
            return describe(m_controller->tapCause());
        };
        switcher.observeCause = [controller = m_controller.get()](std::function<void()> changed) {
            return controller->tapCauseChanged.connect([changed](dock::WindowSwitcherController::TapCause) { changed(); });
        };
        inputs.switcher = switcher;
    }
    inputs.isGranted = [alive = std::weak_ptr<void>(aliveToken()), this](settings::PreviewsTab::Grant grant) {
        return alive.lock() && isGranted(int(kindOf(grant)));
    };
    // Without the permission feature these two inputs stay unset, and `isGranted` above answers
    // false for both grants.
    if (PermissionFeature *permissions = shell().permissions()) {
        permissions::PermissionCoordinator *coordinator = &permissions->coordinator();
        inputs.requestIfNeeded = [coordinator](settings::PreviewsTab::Grant grant) {
            coordinator->requestIfNeeded(kindOf(grant));
        };
        inputs.observePermissions = [coordinator](std::function<void()> changed) {
            return coordinator->changed.connect(std::move(changed));
        };
    }
    // Looked up beside the executable, not in the working directory, so the path does not depend
    // on where the program was launched from. Whether the tool exists is not checked here.
    inputs.privacyToolPath = QCoreApplication::applicationDirPath() + QStringLiteral("/ondrel-privacy");
    return new settings::PreviewsTab(std::move(inputs));
}

// The kind travels as an int so that the header needs no permission type; callers cast from
// `PermissionKind` and it is cast back here. Without the permission feature the answer is false.
bool SwitcherAssembly::isGranted(int kind) const
{
    PermissionFeature *permissions = shell().permissions();
    return permissions && permissions->isGranted(permissions::PermissionKind(kind));
}

// Each object is built after those it refers to, and `stop()` relies on the same dependencies. An
// early return leaves `m_controller` null, which the rest of the class takes as "no switcher".
void SwitcherAssembly::start()
{
    AppServices &services = this->services();
    // A second call while the switcher runs changes nothing. The factories are tested before use
    // because calling an empty `std::function` throws.
    if (m_controller || !services.makeSwitchKeyTap || !services.makeRunningWindowList)
        return;
    m_windows = services.makeRunningWindowList();
    if (!m_windows)
        return;
    // The tracker starts ahead of the controller, which later asks for the process order through a
    // closure and so gets the history as it stands at that moment.
    m_tracker = std::make_unique<dock::SwitcherActivationTracker>(services.hub.frontApplication);
    m_tracker->start();
    // The source keeps using `*m_windows`, so the list must outlive it. Screen frames come through
    // a closure, so a changed monitor layout is seen at the next call.
    m_source = std::make_unique<dock::LiveSwitcherWindowSource>(
        *m_windows, services.applications, services.hub.ownProcessId,
        [screens = &services.hub.screens] { return screens->qtFrames(); });
    m_raiseQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("switcher-raise"));
    // Capturing is optional. Without it `m_capturer` stays null, the controller is given a null
    // capturer and `startDockPreviews()` returns at once.
    if (services.makeWindowImageCapture) {
        dock::LiveSwitcherWindowSource *source = m_source.get();
        m_capturer = std::make_unique<dock::LiveWindowCapturer>(
            *m_windows,
            [source](const platform::ClientWindow &client) { return source->identify(client).first.value_or(QString()); },
            services.hub.mainQueue, services.makeWindowImageCapture);
    }

    // The ribbon: program icons from the window (read on the icon worker),
    // else the desktop entry's theme icon, else the generic symbol.
    platform::ApplicationDirectory *applications = services.applications;
    // Created before the icon source below, because `readIcon()` drops a request without calling
    // back when there is no queue.
    m_iconQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("switcher-icons"));
    m_icons = std::make_unique<dock::SwitcherAppIcon>(dock::SwitcherAppIcon::Sources{
        &dock::SwitcherAppIcon::liveProcessStartTime,
        [applications](const QString &bundleID) -> std::optional<QString> {
            if (!applications)
                return std::nullopt;
            const auto entry = applications->entryNames(bundleID);
            return entry ? entry->icon : std::nullopt;
        },
        services.makeWindowImageCapture
            ? std::function<void(std::uint32_t, int, std::function<void(std::optional<QImage>)>)>(weakly<SwitcherAssembly>(
                  [](SwitcherAssembly &self, std::uint32_t windowID, int side,
                     std::function<void(std::optional<QImage>)> done) { self.readIcon(windowID, side, std::move(done)); }))
            : nullptr});
    // The panel takes the icons by reference, so they are made first and released after it.
    m_panel = std::make_unique<dock::WindowSwitcherPanel>(dock::WindowSwitcherPanel::Inputs{
        services.hub.panels, services.hub.screens, shell().accentStore(), services.hub.systemAccent, *m_icons,
        services.hub.pointerLocation, services.hub.hasCompositor});

    // The switcher stays quiet while a shortcut recorder listens; the tap's
    // thread asks, so the count it reads is atomic.
    const core::HotkeyRecordingState *recording =
        shell().settingsFeature() ? &shell().settingsFeature()->recording : nullptr;
    // May be empty when the run cannot read the keyboard's modifiers; the closure below then
    // reports no flags instead of calling it.
    std::function<core::ModifierFlags()> held = services.heldModifiers;
    // The values are matched to the struct by position. Both grant checks and the recorder check
    // take nothing and return bool, so exchanging two of them could still compile: Accessibility
    // comes second, Screen Recording after the capturer.
    m_controller = std::make_unique<dock::WindowSwitcherController>(dock::WindowSwitcherController::Collaborators{
        services.hub.defaults,
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() && isGranted(int(permissions::PermissionKind::Accessibility));
        },
        services.makeSwitchKeyTap,
        *m_source,
        [tracker = m_tracker.get()] { return tracker->history().pids; },
        weakly<SwitcherAssembly>([](SwitcherAssembly &self, const dock::SwitcherWindow &w) { self.raise(w); }),
        m_panel.get(),
        m_capturer.get(),
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() && isGranted(int(permissions::PermissionKind::ScreenRecording));
        },
        [held] { return held ? dock::SwitcherTapMapping::flags(held()) : dock::SwitcherFlags{}; },
        [recording] { return recording && recording->isRecording(); },
        [] { return platform::systemUptimeSeconds(); },
        services.hub.mainQueue,
        true});
    // Alt+Tab is the switcher's even while the Previews module is off, so a
    // recorder never hands it to another shortcut that turning Previews on
    // would then share it with.
    recordLiveBinding();
    // Connected before the first `reconcile()` at the end, so a cause found in that pass is logged
    // too.
    m_cause = m_controller->tapCauseChanged.connect([](dock::WindowSwitcherController::TapCause cause) {
        switcherLog().notice(describe(cause));
    });
    // Two conditions must hold: the run permits test channels and the stored defaults arm this
    // one. The channel refers to the controller, so `stop()` drops it first.
    if (services.testChannelsAllowed && dock::SwitcherTestControl::isArmed(services.hub.defaults)) {
        const core::HotkeyBinding binding = AppShortcuts::switcherBinding();
        m_channel = std::make_unique<dock::SwitcherTestChannel>(*m_controller, int(binding.keyCode()),
                                                                qint64(binding.modifiers().rawValue), services.now);
        m_channel->start();
    }
    if (PermissionFeature *permissions = shell().permissions()) {
        // A grant given or taken back installs or removes the tap without a restart.
        m_grant = permissions->coordinator().changed.connect(
            weakly<SwitcherAssembly>([](SwitcherAssembly &self) {
                if (self.m_controller)
                    self.m_controller->reconcile();
            }));
    }
    // Comes last, when the collaborators, the cause log and the grant subscription are in place,
    // since this call may install the tap.
    m_controller->reconcile();
}

// Needs a finished `start()`. A capturer exists only after the window list was obtained, and the
// icons are made later in that same call, so the pointers passed on are set. The controller is
// asked for through a closure, which gives null once it has been reset.
void SwitcherAssembly::startDockPreviews()
{
    if (!m_capturer || !m_source)
        return;
    dock::LiveSwitcherWindowSource *source = m_source.get();
    m_dock->start(DockPreviewFeature::Context{
        services(), shell(), *m_capturer,
        [source](const platform::ClientWindow &client) { return source->identify(client); },
        weakly<SwitcherAssembly>([](SwitcherAssembly &self, const dock::SwitcherWindow &w) { self.raise(w); }),
        [this] { return m_controller.get(); }, m_icons.get()});
}

// Shared by the switcher and the dock previews, so requests from both run one after another in the
// order they were queued.
void SwitcherAssembly::raise(const dock::SwitcherWindow &window)
{
    if (!m_raiseQueue)
        return;
    // The factory is copied on the calling thread, so the worker does not go through `services()`.
    // The task holds a bare `this`, which is why `stop()` ends this queue before the members the
    // task uses.
    std::function<std::unique_ptr<platform::WindowActivation>()> makeActivation = services().makeWindowActivation;
    m_raiseQueue->async([this, window, makeActivation] {
        // The backend is made on the worker at the first raise and kept. If no activation can be
        // had it stays empty, so the next raise tries again and logs again.
        if (!m_raiseBackend) {
            m_raiseActivation = makeActivation ? makeActivation() : nullptr;
            if (!m_raiseActivation) {
                switcherLog().error(QStringLiteral("raise window %1: no window activation on this desktop")
                                        .arg(window.windowID));
                return;
            }
            m_raiseBackend = std::make_unique<dock::EwmhWindowRaiseBackend>(
                *m_windows, *m_raiseActivation, [](double seconds) {
                    // Blocks this worker alone: 0.05 waits 50 ms, and later raises wait behind it.
                    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                });
        }
        const dock::WindowRaiser::Outcome outcome = dock::WindowRaiser(*m_raiseBackend).raise(window);
        // Each `arg` fills the lowest-numbered marker left, so the calls must keep this order. The
        // free text goes in last, where a percent sign in it cannot be taken for a marker.
        switcherLog().notice(QStringLiteral("raise window %1 of pid %2: %3")
                                 .arg(window.windowID)
                                 .arg(window.ownerPID)
                                 .arg(outcome.description()));
    });
}

// `done` runs on the main thread, with no image when there is no reader or the read fails. It is
// not called when the queue is missing or the assembly has gone by then.
void SwitcherAssembly::readIcon(std::uint32_t windowID, int side, std::function<void(std::optional<QImage>)> done)
{
    if (!m_iconQueue)
        return;
    std::function<std::unique_ptr<platform::WindowImageCapture>()> make = services().makeWindowImageCapture;
    platform::MainQueue *mainQueue = &services().hub.mainQueue;
    m_iconQueue->async([this, windowID, side, make, mainQueue, done = std::move(done),
                        alive = std::weak_ptr<void>(aliveToken())]() mutable {
        // Made on the worker at the first request and reused; if the factory gives nothing, the
        // next request tries again.
        if (!m_iconReader && make)
            m_iconReader = make();
        std::optional<QImage> icon = m_iconReader ? m_iconReader->icon(windowID, side) : std::nullopt;
        // The answer is used on the main thread, while the assembly lives.
        mainQueue->post([alive, done = std::move(done), icon = std::move(icon)] {
            if (alive.lock())
                done(icon);
        });
    });
}

// Takes users down before what they use. `m_dock` is stopped but kept, so `dockPreviews()` stays
// valid afterwards.
void SwitcherAssembly::stop()
{
    m_dock->stop();
    // Both subscriptions go before the controller, so a grant change cannot call `reconcile()`
    // during teardown and causes signalled while the tap stops are not logged.
    m_grant.reset();
    m_cause.reset();
    m_channel.reset();
    // The controller stops its tap; the raise queue finishes its task and ends
    // before the window list and activation it uses.
    m_controller.reset();
    m_panel.reset();
    // The queue goes before the reader, because its tasks create and use `m_iconReader`.
    m_iconQueue.reset();
    m_iconReader.reset();
    m_icons.reset();
    m_raiseQueue.reset();
    // The backend was built on references to the activation and the window list, so it is released
    // before both.
    m_raiseBackend.reset();
    m_raiseActivation.reset();
    // The capturer's closure calls the source, and both use the window list, which therefore goes
    // last.
    m_capturer.reset();
    m_source.reset();
    m_tracker.reset();
    m_windows.reset();
}

// Asks the running controller, not the store, so previews that are switched on in the settings but
// not started are left out.
void SwitcherAssembly::addFeedbackFeatures(QStringList &features) const
{
    if (m_dock && m_dock->controller() && m_dock->controller()->isEnabled())
        features.append(QStringLiteral("Dock previews"));
}

} // namespace ferrick::app
