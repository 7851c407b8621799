#include "FerrickApp/keyboard/KeyboardAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/shell/LiveBindingsStore.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/settings/SettingsFeature.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/GlanceState.h"
#include "FerrickCore/HotkeyArrivalCheck.h"
#include "FerrickCore/HotkeyRouter.h"
#include "FerrickCore/RecordedHotkeySettings.h"
#include "FerrickCore/ShortcutCatalog.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/ModuleAvailabilityStore.h"
#include "FerrickKeyboard/KeyboardController.h"
#include "FerrickKeyboard/KeyboardHotkeySettings.h"
#include "FerrickKeyboard/LayoutGlanceFormatter.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchController.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchTestChannel.h"
#include "FerrickKeyboardAutoSwitch/TapKeystrokeObserver.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "FerrickSettings/KeyboardTab.h"
#include "Platform/ApplicationDirectory.h"
#include "Platform/DefaultsStore.h"
#include "Platform/FocusedTextAccessibility.h"
#include "Platform/FrontApplicationObserver.h"
#include "Platform/KeyboardLayouts.h"
#include "Platform/KeystrokeTap.h"
#include "Platform/ScheduleAt.h"
#include "Platform/SpellChecker.h"
#include "Platform/TestControlChannel.h"

#include <QCoreApplication>

#include <chrono>

namespace ferrick::app {

namespace {

/// How long a layout switch stays the glance (the glance policy's layout time).
constexpr double layoutGlanceSeconds = 1.5;
constexpr double layoutCycleGateSeconds = 2.5;

double uptimeSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

KeyboardAssembly::KeyboardAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_hotkeySettings(keyboard::KeyboardHotkeySettings::make(services().hub.defaults))
    , m_layoutGlance(shell(), services().hub.mainQueue, services().now, &core::GlanceState::layoutLine,
                     &core::GlanceState::layoutSetAt, layoutGlanceSeconds)
{
    // A shortcut reaches Ondrel from whichever program is in front while the key grab runs.
    m_arrivalCheck = std::make_unique<core::HotkeyArrivalCheck>([alive = std::weak_ptr<void>(aliveToken()), this] {
        core::HotkeyRouter *router = alive.lock() ? shell().hotkeyRouter() : nullptr;
        return router && router->isExclusive();
    });
    if (services().makeLayoutSwitcher)
        m_switcher = services().makeLayoutSwitcher();
    if (m_switcher)
        m_controller = std::make_unique<keyboard::KeyboardController>(*m_switcher);
}

KeyboardAssembly::~KeyboardAssembly()
{
    m_testChannel.reset();
    m_autoSwitch.reset();
}

std::vector<FeatureStep> KeyboardAssembly::launchSteps()
{
    return {
        {QStringLiteral("keyboard"), [this] { start(); }},
        {QStringLiteral("keyboard auto-switch"), [this] { startAutoSwitch(); }},
        {QStringLiteral("layout-cycle gate"), [this] { startLayoutCycleGate(); }},
    };
}

std::vector<FeatureStep> KeyboardAssembly::teardownSteps()
{
    return {{QStringLiteral("keyboard"), [this] { stop(); }}};
}

bool KeyboardAssembly::granted(int kind) const
{
    PermissionFeature *permissions = shell().permissions();
    const permissions::PermissionKind which =
        kind == 0 ? permissions::PermissionKind::Accessibility : permissions::PermissionKind::InputMonitoring;
    return permissions && permissions->readNow(which) == permissions::PermissionState::Granted;
}

// MARK: Launch steps

void KeyboardAssembly::start()
{
    if (!m_controller)
        return;
    m_controller->refresh();
    m_controller->setOnSwitched(weakly<KeyboardAssembly>([](KeyboardAssembly &self, const platform::KeyboardLayout &layout) {
        self.showLayoutGlance(keyboard::LayoutGlanceFormatter::pill(layout));
    }));
    if (core::HotkeyRouter *router = shell().hotkeyRouter()) {
        m_hotkey = std::make_unique<core::ClipboardHotkey>(
            core::HotkeyBinding(m_hotkeySettings->keyCode(), m_hotkeySettings->modifiers()), nullptr, nullptr, *router,
            weakly<KeyboardAssembly>([](KeyboardAssembly &self) { self.shortcutTriggered(); }));
        m_hotkey->install();
    }
    m_hotkeySettings->setOnChanged(weakly<KeyboardAssembly>([](KeyboardAssembly &self) { self.shortcutRebound(); }));
    recordShortcut();
}

void KeyboardAssembly::startAutoSwitch()
{
    if (!m_controller || !services().makeKeystrokeTap || !services().makeKeyTyper)
        return;
    m_tap = services().makeKeystrokeTap();
    m_typer = services().makeKeyTyper();
    if (!m_tap || !m_typer)
        return;
    platform::MainQueue &queue = services().hub.mainQueue;
    // The accessibility bus names the password fields; keys typed there are never collected.
    if (services().makeFocusedTextAccessibility)
        m_focus = services().makeFocusedTextAccessibility();
    if (m_focus)
        m_focus->start();
    m_observer = std::make_unique<autoswitch::TapKeystrokeObserver>(autoswitch::TapKeystrokeObserver::Inputs{
        *m_tap, queue,
        [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() && granted(1); },
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() ? frontTarget() : autoswitch::FrontTarget{};
        },
        [alive = std::weak_ptr<void>(aliveToken()), this] {
            return alive.lock() && m_focus && m_focus->isPasswordFieldFocused();
        },
        // A grant withdrawn in the Permissions tab stops the key recording at once.
        [alive = std::weak_ptr<void>(aliveToken()), this](std::function<void()> changed) {
            PermissionFeature *permissions = alive.lock() ? shell().permissions() : nullptr;
            return permissions ? permissions->coordinator().changed.connect(std::move(changed)) : core::Subscription();
        }});
    m_injector = std::make_unique<autoswitch::TypingSyntheticInput>(
        *m_typer, [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() && granted(0); });

    const bool channelsAllowed = services().testChannelsAllowed && services().notifications
        && platform::TestControlChannel::isArmed(services().hub.defaults, autoswitch::AutoSwitchTestControl::defaultsKey);
    autoswitch::KeystrokeObserving *observer = m_observer.get();
    autoswitch::SyntheticInputInjecting *injector = m_injector.get();
    if (channelsAllowed) {
        m_tee = std::make_unique<autoswitch::TeeKeystrokeObserver>(*m_observer);
        m_counter = std::make_unique<autoswitch::CountingSyntheticInput>(*m_injector);
        observer = m_tee.get();
        injector = m_counter.get();
    }
    platform::SpellChecker *checker = services().spellChecker;
    autoswitch::WordCheck isRealWord;
    if (checker)
        isRealWord = autoswitch::SystemWordRecognizer::prepared(*checker);
    m_autoSwitch = std::make_unique<autoswitch::AutoSwitchController>(
        autoswitch::AutoSwitchController::Services{
            *observer, *m_controller, *injector, services().hub.defaults, queue, uptimeSeconds,
            [alive = std::weak_ptr<void>(aliveToken()), this]() -> qint32 {
                const std::optional<qint64> pid =
                    alive.lock() ? services().hub.frontApplication.frontApplication() : std::nullopt;
                return pid && *pid > 0 ? qint32(*pid) : 0;
            },
            isRealWord},
        autoswitch::WrongLayoutHeuristic::standard());
    if (channelsAllowed)
        m_testChannel = autoswitch::AutoSwitchTestChannel::make(true, services().hub.defaults, *services().notifications,
                                                                *m_autoSwitch, *m_tee, *m_counter, services().now);
}

void KeyboardAssembly::startLayoutCycleGate()
{
    // A soak aid that cycles the layouts on its own: only in builds that allow
    // test channels, never in a build a person runs.
    if (!m_controller || !services().testChannelsAllowed
        || qEnvironmentVariable("FERRICK_GATE_LAYOUT_CYCLE") != QLatin1String("1"))
        return;
    m_gate = platform::schedule(services().hub.mainQueue, layoutCycleGateSeconds,
                                weakly<KeyboardAssembly>([](KeyboardAssembly &self) {
                                    if (self.m_controller)
                                        self.m_controller->cycle();
                                    self.startLayoutCycleGate();
                                }));
}

// MARK: Teardown

void KeyboardAssembly::stop()
{
    m_gate.reset();
    m_layoutGlance.cancel();
    if (m_testChannel)
        m_testChannel->stop();
    if (m_observer)
        m_observer->stop();
    // Before the router goes: a shortcut must not outlive it.
    m_hotkey.reset();
}

// MARK: The shortcut

void KeyboardAssembly::cycleManually()
{
    if (!m_controller)
        return;
    m_controller->cycle();
    if (m_autoSwitch)
        m_autoSwitch->noteManualSwitch();
}

void KeyboardAssembly::shortcutTriggered()
{
    // A chord pressed to be recorded as a shortcut must not act.
    SettingsFeature *settingsFeature = shell().settingsFeature();
    if (settingsFeature && settingsFeature->recording.isRecording())
        return;
    m_arrivalCheck->noteTriggered();
    cycleManually();
}

void KeyboardAssembly::shortcutRebound()
{
    if (m_hotkey)
        m_hotkey->setBinding(core::HotkeyBinding(m_hotkeySettings->keyCode(), m_hotkeySettings->modifiers()));
    recordShortcut();
}

bool KeyboardAssembly::moduleOn() const
{
    return shell().moduleAvailability().isEnabled(hub::HubModule::Keyboard);
}

void KeyboardAssembly::recordShortcut()
{
    if (!m_hotkey || !moduleOn())
        return;
    const core::HotkeyBinding binding(m_hotkeySettings->keyCode(), m_hotkeySettings->modifiers());
    shell().shortcutCatalog().record(core::ShortcutCatalog::keyboardCycleLayout(binding.displayString()));
    LiveBindingsStore &live = shell().liveBindings();
    live.install(shortcutID(), binding);
    live.writeShortcutSnapshotIfArmed();
}

void KeyboardAssembly::showLayoutGlance(const QString &pill)
{
    m_layoutGlance.show(pill);
}

autoswitch::FrontTarget KeyboardAssembly::frontTarget()
{
    autoswitch::FrontTarget target;
    const std::optional<qint64> pid = services().hub.frontApplication.frontApplication();
    if (!pid || *pid <= 0)
        return target;
    target.pid = qint32(*pid);
    platform::ApplicationDirectory *applications = services().applications;
    if (!applications)
        return target;
    const std::optional<platform::ApplicationIdentity> identity = applications->identify(*pid);
    if (!identity)
        return target;
    // A program counts as having a desktop entry only when one carries its id.
    auto cached = m_categories.constFind(identity->bundleID);
    if (cached == m_categories.constEnd()) {
        const std::optional<platform::ApplicationDirectory::EntryNames> entry = applications->entryNames(identity->bundleID);
        if (!entry)
            return target;
        cached = m_categories.insert(identity->bundleID, entry->categories);
    }
    target.desktopID = identity->bundleID;
    target.categories = *cached;
    return target;
}

// MARK: The hub panel and the module

void KeyboardAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    if (!m_controller)
        return;
    inputs.tabPages[hub::HubTab::Keyboard] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        return alive.lock() ? makePage() : nullptr;
    };
}

QWidget *KeyboardAssembly::makePage()
{
    settings::KeyboardTab::Inputs inputs;
    inputs.controller = m_controller.get();
    inputs.hotkey = m_hotkeySettings.get();
    inputs.arrivalCheck = m_arrivalCheck.get();
    inputs.takenBy = shell().liveBindings().takenCombinations(shortcutID());
    inputs.recorderServices = recorderServices(shell().settingsFeature(), services().hub.mainQueue,
                                               [alive = std::weak_ptr<void>(aliveToken()), this] {
                                                   return alive.lock() ? shell().hotkeyRouter() : nullptr;
                                               });
    inputs.autoSwitch = m_autoSwitch.get();
    inputs.onCycle = weakly<KeyboardAssembly>([](KeyboardAssembly &self) { self.cycleManually(); });
    inputs.reducesMotion = [reader = &services().accessibilityReader] { return reader->reduceMotionEnabled(); };
    inputs.inputMonitoringGranted = [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() && granted(1); };
    inputs.accessibilityGranted = [alive = std::weak_ptr<void>(aliveToken()), this] { return alive.lock() && granted(0); };
    const auto request = [this](permissions::PermissionKind kind) {
        if (PermissionFeature *permissions = shell().permissions())
            permissions->coordinator().requestIfNeeded(kind);
    };
    inputs.requestInputMonitoring = weakly<KeyboardAssembly>(
        [request](KeyboardAssembly &) { request(permissions::PermissionKind::InputMonitoring); });
    inputs.requestAccessibility = weakly<KeyboardAssembly>(
        [request](KeyboardAssembly &) { request(permissions::PermissionKind::Accessibility); });
    inputs.openPermissions =
        weakly<KeyboardAssembly>([](KeyboardAssembly &self) { self.shell().showTab(hub::HubTab::Permissions); });
    return new settings::KeyboardTab(std::move(inputs));
}

void KeyboardAssembly::addModuleBindings(ModuleBindings &bindings)
{
    if (!m_controller)
        return;
    if (m_hotkey) {
        bindings.hotkeys.push_back({hub::HubModule::Keyboard, shortcutID(),
                                    weakly<KeyboardAssembly>([](KeyboardAssembly &self) {
                                        if (self.m_hotkey)
                                            self.m_hotkey->install();
                                    }),
                                    weakly<KeyboardAssembly>([](KeyboardAssembly &self) {
                                        if (self.m_hotkey)
                                            self.m_hotkey->uninstall();
                                    }),
                                    weakly<KeyboardAssembly>([](KeyboardAssembly &self) { self.recordShortcut(); })});
    }
    // The module off turns the auto-switch off; back on, it stays off until the person turns it on.
    bindings.allowances.push_back({hub::HubModule::Keyboard, weakly<KeyboardAssembly>([](KeyboardAssembly &self, bool allowed) {
                                       if (!allowed && self.m_autoSwitch)
                                           self.m_autoSwitch->setEnabled(false);
                                   })});
}

void KeyboardAssembly::addFeedbackFeatures(QStringList &features) const
{
    if (m_autoSwitch && m_autoSwitch->enabled())
        features.append(QStringLiteral("Keyboard auto-switch"));
}

} // namespace ferrick::app
