/*
 * Wires usage-limit reading into the application's launch, teardown, status menu, hub footer and
 * settings. Launch builds one set of readers for a controller and a second, smaller set for a
 * status-bar watcher, and both are given the same read runner and clock. A change in the watcher
 * makes the shell reapply the status item, whose text is taken from the watcher on request. Footer
 * and settings widgets come from factories that run later, so they look at the state of that
 * moment. With the feature disabled, launch builds nothing and no footer row or settings page is
 * registered.
 */
#include "FerrickApp/limits/LimitsAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickCore/AppDataDirectory.h"
#include "FerrickHub/HubMenuSearch.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickLimits/AILimitsSettingsSection.h"
#include "FerrickLimits/ClaudePlanUsageReader.h"
#include "FerrickLimits/ClaudeStatuslineReader.h"
#include "FerrickLimits/ClaudeUsageReader.h"
#include "FerrickLimits/CodexAppServerLimitsSource.h"
#include "FerrickLimits/CodexLimitsAssembly.h"
#include "FerrickLimits/LimitsController.h"
#include "FerrickLimits/LimitsFooterView.h"
#include "FerrickLimits/LimitsRoots.h"
#include "FerrickLimits/LimitsTailReading.h"
#include "FerrickLimits/StatusBarLimits.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "Platform/LatestReads.h"
#include "Platform/Logger.h"
#include "Platform/PowerSaverMode.h"
#include "Platform/SleepWakeMonitor.h"
#include "Platform/XdgPaths.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>

namespace ferrick::app {

namespace {

constexpr double watcherCadence = 30;

/// The Codex reader: the sessions-root override (a plain rollout reader),
/// else the merged rollout and live reader over the shared source.
std::unique_ptr<limits::CodexLimitsReading> codexReader(const QString &dataDirectory,
                                                        platform::DefaultsStore &defaults,
                                                        const limits::CodexLimitsAssembly::Environment &environment)
{
    // The override can come from the process environment or from the defaults. It is passed on
    // without a check here, so the choice between the two kinds of reader falls inside live().
    const auto root = limits::LimitsRoots::rootOverride(core::AppDataDirectory::processEnvironment(), defaults,
                                                        limits::LimitsRoots::codexRootEnvironmentKey,
                                                        limits::LimitsRoots::codexRootDefaultsKey);
    return limits::CodexLimitsAssembly::live(root, limits::LimitsRoots::codexSnapshotFile(dataDirectory), defaults,
                                             environment);
}

} // namespace

// The switch is copied once, so a later change to services().usageLimits has no effect on this
// object.
LimitsAssembly::LimitsAssembly(FeatureContext context)
    : FeatureAssembly(context)
    , m_enabled(services().usageLimits)
{
}

LimitsAssembly::~LimitsAssembly()
{
    // Covers a run whose teardown step never came. After a normal teardown this is a second pass
    // through stop(), because m_controller is still set, so what stop() calls has to tolerate
    // being repeated.
    stop();
}

std::vector<FeatureStep> LimitsAssembly::launchSteps()
{
    // The step captures a bare this, so it must not be run once the assembly is destroyed.
    return {{QStringLiteral("usage limits"), [this] { start(); }}};
}

std::vector<FeatureStep> LimitsAssembly::teardownSteps()
{
    return {{QStringLiteral("usage limits"), [this] { stop(); }}};
}

void LimitsAssembly::start()
{
    // A second start is ignored. Since stop() keeps the controller, a start after a stop does
    // nothing either.
    if (!m_enabled || m_controller)
        return;
    // The local name hides the services() method for the rest of the function, hence the explicit
    // this.
    AppServices &services = this->services();
    platform::DefaultsStore &defaults = services.hub.defaults;
    m_dataDirectory = core::AppDataDirectory::resolve(core::AppDataDirectory::processEnvironment(), defaults);
    if (services.makePowerSaverMode)
        m_powerSaver = services.makePowerSaverMode();
    auto environment = limits::CodexLimitsAssembly::Environment::fromProcess(m_powerSaver);
    // The readers decide on the read worker whether a live Codex reading is
    // due; the defaults are the main thread's, so the switch is mirrored.
    m_codexLive = std::make_shared<std::atomic_bool>(limits::CodexAppServerLimitsSource::isEnabled(defaults));
    // The flag got its first value when it was created; this subscription carries later changes.
    // The closure holds its own share of the flag and asks isEnabled() again, so the first value
    // and the updates follow the same rule.
    m_codexLiveKey = defaults.observe(limits::CodexAppServerLimitsSource::enabledDefaultsKey,
                                      [live = m_codexLive, &defaults] {
                                          live->store(limits::CodexAppServerLimitsSource::isEnabled(defaults));
                                      });
    // Must be set before the environment goes to codexReader() below: both Codex readers then
    // consult the atomic flag and not the defaults.
    environment.isEnabled = [live = m_codexLive] { return live->load(); };
    const QString readsName = QStringLiteral("limits.read");
    // A missing factory and a factory that returns null both end in the ReadWorker made below, so
    // m_reads can be dereferenced from there on.
    m_reads = services.makeFileReads ? services.makeFileReads(readsName) : nullptr;
    if (!m_reads)
        m_reads = std::make_unique<platform::ReadWorker>(readsName);
    const QString home = QDir::homePath();

    // Without a notification service the sender stays null and the controller is still built;
    // m_authorizer stays null as well and reaches the settings page that way.
    std::shared_ptr<limits::LimitsNotificationSending> sender;
    if (services.userNotifications) {
        sender = std::make_shared<limits::CenterLimitsNotificationSender>(*services.userNotifications);
        m_authorizer = std::make_shared<limits::CenterLimitsNotificationAuthorizer>(*services.userNotifications);
    }
    limits::LimitsController::Readers readers;
    readers.codex = codexReader(m_dataDirectory, defaults, environment);
    readers.claude = std::make_unique<limits::ClaudeUsageReader>(
        limits::LimitsRoots::claudeProjectsRoot(core::AppDataDirectory::processEnvironment(), defaults, home),
        std::make_shared<limits::LiveLimitsTailReader>(), limits::ClaudeUsageReader::defaultTailBytes);
    readers.statusline =
        std::make_unique<limits::ClaudeStatuslineReader>(limits::LimitsRoots::statuslineFile(m_dataDirectory));
    readers.planUsage = std::make_unique<limits::ClaudePlanUsageReader>(
        limits::LimitsRoots::claudePlanUsageFiles(platform::xdg::configHome(), platform::xdg::dataHome()));
    m_controller = std::make_unique<limits::LimitsController>(std::move(readers), sender, defaults,
                                                              QTimeZone::systemTimeZone(), services.hub.mainQueue,
                                                              *m_reads, services.now);

    // The watcher gets readers of its own because the controller has taken ownership of the first
    // set. It has just the Codex and statusline readers, not the Claude projects or plan usage
    // ones.
    m_watcher = std::make_unique<limits::StatusBarLimitsWatcher>(
        codexReader(m_dataDirectory, defaults, environment),
        std::make_unique<limits::ClaudeStatuslineReader>(limits::LimitsRoots::statuslineFile(m_dataDirectory)),
        watcherCadence, services.hub.mainQueue, *m_reads, services.now);
    m_watcher->setOnChanged(weakly<LimitsAssembly>([](LimitsAssembly &self) {
        self.shell().applyStatusItemPresentation(self.shell().activity().modules.dictationRecording);
    }));
    // Only the bubble shows the figure; with the notch the hub shows the limits.
    if (shell().activeSurfaceKind() == core::HubSurfaceID::FloatingIsland)
        m_watcher->start();
    if (services.makeSleepWakeMonitor) {
        std::shared_ptr<platform::SleepWakeMonitor> monitor = services.makeSleepWakeMonitor();
        if (monitor) {
            m_wake = monitor->observeWake(weakly<LimitsAssembly>([](LimitsAssembly &self) { self.refreshWatcher(); }));
            // Keeps the monitor alive beyond this block. Only its lifetime matters here, so the
            // type is dropped to void.
            m_sleepWake = monitor;
        }
    }
    // A menu built before launch reached this point found no watcher and was not connected, so it
    // is connected now.
    if (StatusMenuBuilder *menu = shell().statusMenu())
        statusMenuBuilt(*menu);
}

void LimitsAssembly::stop()
{
    if (!m_controller)
        return;
    // The menu and wake triggers go first, so neither can ask for a refresh of a watcher that has
    // already been stopped. The wake subscription is dropped before the monitor it came from.
    QObject::disconnect(m_menuOpens);
    m_wake.reset();
    m_sleepWake.reset();
    m_watcher->stop();
    m_controller->stop();
    // No Codex run started for the limits outlives Ondrel.
    limits::CodexLimitsAssembly::cancelRunningStarts();
}

void LimitsAssembly::refreshWatcher()
{
    if (m_watcher)
        m_watcher->refresh(services().now());
}

void LimitsAssembly::statusMenuBuilt(StatusMenuBuilder &menu)
{
    if (!m_watcher || !menu.menu())
        return;
    // Dropping the previous connection keeps it to one refresh per opening, even when the same
    // menu is passed in twice, and lets go of an earlier menu.
    QObject::disconnect(m_menuOpens);
    m_menuOpens = QObject::connect(menu.menu(), &QMenu::aboutToShow,
                                   weakly<LimitsAssembly>([](LimitsAssembly &self) { self.refreshWatcher(); }));
}

std::optional<StatusItemLimits> LimitsAssembly::statusItemLimits() const
{
    // No watcher or no text gives no status item limits at all, whereas a missing accessibility
    // label merely becomes an empty string.
    if (!m_watcher || !m_watcher->text())
        return std::nullopt;
    return StatusItemLimits{*m_watcher->text(), m_watcher->accessibilityLabel().value_or(QString())};
}

void LimitsAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    if (!m_enabled)
        return;
    // The limits lines come first in the footer.
    inputs.footerRows.insert(inputs.footerRows.begin(), [this, alive = std::weak_ptr<void>(aliveToken())]() -> QWidget * {
        // The token is tested first because reading m_controller goes through this, which may be
        // gone by the time the row is made. A row requested before launch has built the controller
        // yields no widget.
        if (!alive.lock() || !m_controller)
            return nullptr;
        const auto showPercent = weakly<LimitsAssembly>([](LimitsAssembly &self) {
            hub::HubPanelModel &panel = self.shell().hubPanelModel();
            // An open menu search is closed before the panel moves to the AI limits settings.
            if (panel.menuSearch())
                panel.menuSearch()->close();
            panel.openSettings(hub::SettingsSection::AiLimits);
        });
        return new limits::LimitsFooterView(*m_controller, showPercent, services().now);
    });
}

void LimitsAssembly::addSettings(settings::SettingsView &view)
{
    if (!m_enabled)
        return;
    view.featurePages[hub::SettingsSection::AiLimits] = [this, alive = std::weak_ptr<void>(aliveToken())]() -> QWidget * {
        if (!alive.lock())
            return nullptr;
        limits::AILimitsSettingsSection::Inputs inputs;
        // The page may be opened before start() has filled m_dataDirectory; the folder is then
        // resolved in the same way as there.
        inputs.dataDirectory = m_dataDirectory.isEmpty()
                                   ? core::AppDataDirectory::resolve(core::AppDataDirectory::processEnvironment(),
                                                                     services().hub.defaults)
                                   : m_dataDirectory;
        inputs.home = QDir::homePath();
        inputs.defaults = &services().hub.defaults;
        inputs.authorizer = m_authorizer;
        inputs.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard); };
        inputs.cancelCodexStarts = [] { limits::CodexLimitsAssembly::cancelRunningStarts(); };
        return new limits::AILimitsSettingsSection(std::move(inputs));
    };
}

} // namespace ferrick::app
