#include "FerrickApp/switcher/SwitcherAssembly.h"

#include "FerrickApp/AppServices.h"
#include "FerrickApp/AppShortcuts.h"
#include "FerrickApp/PermissionFeature.h"
#include "FerrickApp/SettingsFeature.h"
#include "FerrickApp/switcher/DockPreviewFeature.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickDock/ActivationHistory.h"
#include "FerrickDock/LiveSwitcherWindowSource.h"
#include "FerrickDock/LiveWindowCapturer.h"
#include "FerrickDock/SwitcherTapMapping.h"
#include "FerrickDock/SwitcherTestChannel.h"
#include "FerrickDock/WindowRaiser.h"
#include "FerrickDock/WindowSwitcherController.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "Platform/Logger.h"
#include "Platform/RunningWindowList.h"
#include "Platform/SerialQueue.h"
#include "Platform/SwitchKeyTap.h"
#include "Platform/WindowActivation.h"

#include <chrono>
#include <thread>

namespace ferrick::app {

namespace {

const platform::Logger &switcherLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick.dock"), QStringLiteral("switcher"));
    return logger;
}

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

} // namespace

SwitcherAssembly::SwitcherAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_dock(std::make_unique<DockPreviewFeature>())
{
}

SwitcherAssembly::~SwitcherAssembly()
{
    stop();
}

std::vector<FeatureStep> SwitcherAssembly::launchSteps()
{
    return {{QStringLiteral("window switcher"), [this] { start(); }},
            {QStringLiteral("dock previews"), [this] { startDockPreviews(); }},
            {QStringLiteral("thumbnail cache warmer"), [this] { m_dock->startWarmer(); }}};
}

std::vector<FeatureStep> SwitcherAssembly::teardownSteps()
{
    return {{QStringLiteral("dock previews"), [this] { m_dock->stop(); }},
            {QStringLiteral("window switcher"), [this] { stop(); }}};
}

void SwitcherAssembly::addModuleBindings(ModuleBindings &bindings)
{
    bindings.allowances.push_back({hub::HubModule::Previews, weakly<SwitcherAssembly>([](SwitcherAssembly &self, bool on) {
                                       if (!self.m_controller)
                                           return;
                                       self.m_dock->setModuleAllowed(on);
                                       self.m_controller->setModuleAllowed(on);
                                       if (on)
                                           self.shell().shortcutCatalog().record(
                                               core::ShortcutCatalog::windowsSwitcher());
                                   })});
}

bool SwitcherAssembly::isGranted(int kind) const
{
    PermissionFeature *permissions = shell().permissions();
    return permissions && permissions->isGranted(permissions::PermissionKind(kind));
}

void SwitcherAssembly::start()
{
    AppServices &services = this->services();
    if (m_controller || !services.makeSwitchKeyTap || !services.makeRunningWindowList)
        return;
    m_windows = services.makeRunningWindowList();
    if (!m_windows)
        return;
    m_tracker = std::make_unique<dock::SwitcherActivationTracker>(services.hub.frontApplication);
    m_tracker->start();
    m_source = std::make_unique<dock::LiveSwitcherWindowSource>(*m_windows, services.applications,
                                                                services.hub.ownProcessId);
    m_raiseQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("switcher-raise"));
    if (services.makeWindowImageCapture) {
        dock::LiveSwitcherWindowSource *source = m_source.get();
        m_capturer = std::make_unique<dock::LiveWindowCapturer>(
            *m_windows,
            [source](const platform::ClientWindow &client) { return source->identify(client).first.value_or(QString()); },
            services.hub.mainQueue, services.makeWindowImageCapture);
    }

    // The switcher stays quiet while a shortcut recorder listens; the tap's
    // thread asks, so the count it reads is atomic.
    const core::HotkeyRecordingState *recording =
        shell().settingsFeature() ? &shell().settingsFeature()->recording : nullptr;
    std::function<core::ModifierFlags()> held = services.heldModifiers;
    m_controller = std::make_unique<dock::WindowSwitcherController>(dock::WindowSwitcherController::Collaborators{
        services.hub.defaults,
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() && isGranted(int(permissions::PermissionKind::Accessibility));
        },
        services.makeSwitchKeyTap,
        *m_source,
        [tracker = m_tracker.get()] { return tracker->history().pids; },
        weakly<SwitcherAssembly>([](SwitcherAssembly &self, const dock::SwitcherWindow &w) { self.raise(w); }),
        nullptr,
        m_capturer.get(),
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() && isGranted(int(permissions::PermissionKind::ScreenRecording));
        },
        [held] { return held ? dock::SwitcherTapMapping::flags(held()) : dock::SwitcherFlags{}; },
        [recording] { return recording && recording->isRecording(); },
        [] { return platform::systemUptimeSeconds(); },
        services.hub.mainQueue,
        true});
    m_cause = m_controller->tapCauseChanged.connect([](dock::WindowSwitcherController::TapCause cause) {
        switcherLog().notice(describe(cause));
    });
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
    m_controller->reconcile();
}

void SwitcherAssembly::startDockPreviews()
{
    if (!m_capturer || !m_source)
        return;
    dock::LiveSwitcherWindowSource *source = m_source.get();
    m_dock->start(DockPreviewFeature::Context{
        services(), shell(), *m_capturer,
        [source](const platform::ClientWindow &client) { return source->identify(client); },
        weakly<SwitcherAssembly>([](SwitcherAssembly &self, const dock::SwitcherWindow &w) { self.raise(w); }),
        [this] { return m_controller.get(); }});
}

void SwitcherAssembly::raise(const dock::SwitcherWindow &window)
{
    if (!m_raiseQueue)
        return;
    std::function<std::unique_ptr<platform::WindowActivation>()> makeActivation = services().makeWindowActivation;
    m_raiseQueue->async([this, window, makeActivation] {
        if (!m_raiseBackend) {
            m_raiseActivation = makeActivation ? makeActivation() : nullptr;
            if (!m_raiseActivation) {
                switcherLog().error(QStringLiteral("raise window %1: no window activation on this desktop")
                                        .arg(window.windowID));
                return;
            }
            m_raiseBackend = std::make_unique<dock::EwmhWindowRaiseBackend>(
                *m_windows, *m_raiseActivation, [](double seconds) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                });
        }
        const dock::WindowRaiser::Outcome outcome = dock::WindowRaiser(*m_raiseBackend).raise(window);
        switcherLog().notice(QStringLiteral("raise window %1 of pid %2: %3")
                                 .arg(window.windowID)
                                 .arg(window.ownerPID)
                                 .arg(outcome.description()));
    });
}

void SwitcherAssembly::stop()
{
    m_dock->stop();
    m_grant.reset();
    m_cause.reset();
    m_channel.reset();
    // The controller stops its tap; the raise queue finishes its task and ends
    // before the window list and activation it uses.
    m_controller.reset();
    m_raiseQueue.reset();
    m_raiseBackend.reset();
    m_raiseActivation.reset();
    m_capturer.reset();
    m_source.reset();
    m_tracker.reset();
    m_windows.reset();
}

} // namespace ferrick::app
