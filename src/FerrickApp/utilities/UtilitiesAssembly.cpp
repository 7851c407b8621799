/*
 * Builds the keep-awake feature and the machine readout on top of a platform object, and hands
 * them to the hub panel, settings, status menu and update activity. The constructor makes
 * everything or, without a usable platform, returns early and leaves the feature members empty;
 * later steps check for that and do nothing. Battery reads leave their inputs in a mutex-guarded
 * slot, from which the cache's fetch takes a copy on its own queue. Teardown shuts the keep-awake
 * unit down explicitly, because its destructor releases no assertions.
 */
#include "FerrickApp/utilities/UtilitiesAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/utilities/BatteryTestChannel.h"
#include "FerrickApp/utilities/KeepAwakeAssembly.h"
#include "FerrickApp/utilities/KeepAwakeMenu.h"
#include "FerrickApp/utilities/KeepAwakeSettingsRows.h"
#include "FerrickApp/utilities/MachineFooter.h"
#include "FerrickApp/utilities/UtilitiesPlatform.h"
#include "FerrickAwake/AgentActivity.h"
#include "FerrickAwake/KeepAwakeController.h"
#include "FerrickAwake/ProcProcessListing.h"
#include "FerrickAwake/TimerKeepAwakeTicker.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/MountableHubSurface.h"
#include "FerrickSettings/SettingsView.h"
#include "FerrickSysMon/BatteryHealth.h"
#include "FerrickSysMon/SystemReadout.h"
#include "FerrickUpdate/UpdateActivity.h"
#include "Platform/Clock.h"
#include "Platform/PowerSupply.h"

#include <QMenu>

namespace ferrick::app {

namespace {

/// What the battery verdict's fetch reads: the power-supply folder and the
/// daemon's capacity, taken on the main thread and read on the cache's queue.
using VerdictInputs = std::pair<std::mutex, std::pair<QString, std::optional<double>>>;

/// The live battery reader that also hands the verdict's fetch its inputs.
class VerdictFeedingReader final : public sysmon::BatteryHealthReading
{
public:
    VerdictFeedingReader(const platform::PowerSupply &supply, std::shared_ptr<sysmon::BatteryConditionCache> cache,
                         QString root, std::shared_ptr<VerdictInputs> inputs)
        : m_supply(supply)
        , m_reader(supply, std::move(cache), root)
        , m_root(std::move(root))
        , m_inputs(std::move(inputs))
    {
    }
    std::optional<sysmon::BatteryHealth> read() override
    {
        const platform::PowerSupplyState state = m_supply.state();
        if (state.battery) {
            const QString folder = sysmon::LiveBatteryHealthReader::supplyFolder(
                                       m_root, state.battery->value(QStringLiteral("NativePath")).toString())
                                       .value_or(QString());
            bool ok = false;
            const double capacity = state.battery->value(QStringLiteral("Capacity")).toDouble(&ok);
            // Taken after the folder lookup, so the lock covers the assignment alone.
            std::lock_guard lock(m_inputs->first);
            m_inputs->second = {folder, ok ? std::optional(capacity) : std::nullopt};
        }
        // Runs after the inputs are stored, so a fetch started by this read finds the current
        // ones.
        return m_reader.read();
    }

private:
    const platform::PowerSupply &m_supply;
    // Must stay declared before m_root: members are initialised in this order, so the reader is
    // given `root` before m_root moves from it.
    sysmon::LiveBatteryHealthReader m_reader;
    QString m_root;
    std::shared_ptr<VerdictInputs> m_inputs;
};

/// How long agents count as working after their last activity. A test build
/// may shorten it (ONDREL_TEST_AGENT_HOLD_SECONDS) so a desktop test need not
/// wait the two minutes.
double agentHoldSeconds(bool testChannelsAllowed)
{
    if (testChannelsAllowed) {
        bool ok = false;
        const double seconds = qEnvironmentVariable("ONDREL_TEST_AGENT_HOLD_SECONDS").toDouble(&ok);
        // "15" gives 15 seconds; "0", "-3", "abc" or an unset variable fall through to the
        // default.
        if (ok && seconds > 0)
            return seconds;
    }
    return awake::AgentActivityDetector::defaultHoldSeconds;
}

} // namespace

UtilitiesAssembly::UtilitiesAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
    AppServices &services = this->services();
    if (!services.makeUtilitiesPlatform)
        return;
    m_platform = services.makeUtilitiesPlatform();
    // A platform must bring both a power supply and assertions. Lacking either, no keep-awake or
    // battery object is made, so later code can test those members instead.
    if (!m_platform || !m_platform->powerSupply || !m_platform->assertions)
        return;
    // The battery factory and its readers keep this reference, so m_platform must outlive them.
    platform::PowerSupply &supply = *m_platform->powerSupply;
    m_battery = std::make_unique<platform::PowerSupplyBatteryReader>(supply);
    m_lid = std::make_unique<platform::PowerSupplyLidReader>(supply, m_platform->lidActions,
                                                             m_platform->externalDisplays);
    m_agents = std::make_unique<awake::AgentActivityMonitor>(
        std::make_unique<awake::ProcProcessListing>(m_platform->procRoot),
        awake::AgentActivityDetector(agentHoldSeconds(services.testChannelsAllowed)));
    m_keepAwake = std::make_unique<KeepAwakeAssembly>(
        *m_platform->assertions, *m_battery, *m_agents, *m_lid, services.hub.defaults,
        services.now, std::make_unique<awake::TimerKeepAwakeTicker>(services.hub.mainQueue));

    m_stats = std::make_unique<sysmon::ProcSystemStatsReader>(QString::fromLocal8Bit(m_platform->procRoot));
    const QString supplyRoot = m_platform->powerSupplyRoot;
    // The verdict's inputs are taken on the main thread and read on the cache's queue.
    auto verdictInputs = std::make_shared<VerdictInputs>();
    auto cache = sysmon::LiveBatteryHealthReader::sharedCache([verdictInputs] {
        std::pair<QString, std::optional<double>> inputs;
        {
            // Copies under the lock and fetches after releasing it, so a slow fetch doesn't hold
            // up a main-thread read that wants to store new inputs.
            std::lock_guard lock(verdictInputs->first);
            inputs = verdictInputs->second;
        }
        return sysmon::LiveBatteryHealthReader::fetchReport(inputs.first, inputs.second);
    });
    // Readers made here share one cache and one input slot, so the hub's reader and the test
    // channel's reader feed the same verdict while remaining separate objects.
    m_makeBatteryHealth = [&supply, cache, supplyRoot, verdictInputs]() -> std::unique_ptr<sysmon::BatteryHealthReading> {
        return std::make_unique<VerdictFeedingReader>(supply, cache, supplyRoot, verdictInputs);
    };
    m_batteryHealth = m_makeBatteryHealth();
    m_wallClock = std::make_unique<platform::SystemClock>();
}

UtilitiesAssembly::~UtilitiesAssembly() = default;

std::vector<FeatureStep> UtilitiesAssembly::launchSteps()
{
    return {{QStringLiteral("battery test channel"), [this] { startBatteryTestChannel(); }}};
}

void UtilitiesAssembly::startBatteryTestChannel()
{
    AppServices &services = this->services();
    // An empty factory means the constructor returned early; past this check m_platform and its
    // power supply are set.
    if (!m_makeBatteryHealth || !services.notifications)
        return;
    BatteryTestChannel::Sources sources;
    sources.stats = m_stats.get();
    sources.battery = m_makeBatteryHealth();
    sources.defaults = &services.hub.defaults;
    sources.mainQueue = &services.hub.mainQueue;
    sources.wallClock = m_wallClock.get();
    // `this` is used only after the token locks, so a call made once the token has expired yields
    // no width.
    sources.panelContentWidth = [alive = std::weak_ptr<void>(aliveToken()), this]() -> std::optional<double> {
        if (!alive.lock())
            return std::nullopt;
        const std::shared_ptr<hub::MountableHubSurface> surface = shell().sharedPrimarySurface();
        if (!surface)
            return std::nullopt;
        // The expanded panel less its side insets: 70 in the notch, 40 in the bubble.
        const double inset = shell().activeSurfaceKind() == core::HubSurfaceID::Notch ? 70 : 40;
        // An expanded width of 640 gives 570 for the notch and 600 for any other surface kind.
        return surface->expandedBounds().size.width - inset;
    };
    sources.hasBattery = [supply = m_platform->powerSupply.get()] { return supply->state().battery.has_value(); };
    m_batteryTestChannel = BatteryTestChannel::make(std::move(sources), services.testChannelsAllowed,
                                                    services.hub.defaults, *services.notifications);
}

std::vector<FeatureStep> UtilitiesAssembly::teardownSteps()
{
    return {{QStringLiteral("keep awake"), [this] {
                 if (m_keepAwake)
                     m_keepAwake->shutdown();
             }}};
}

void UtilitiesAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    if (!m_stats || !m_batteryHealth)
        return;
    // Each footer gets its own SystemReadout, while the stats reader, battery reader and clock are
    // passed by reference and must outlive the footers.
    inputs.footerRows.push_back([this, &services = services()]() -> QWidget * {
        return new MachineFooter(std::make_unique<sysmon::SystemReadout>(
            *m_stats, *m_batteryHealth, services.hub.defaults, services.hub.mainQueue, *m_wallClock));
    });
}

void UtilitiesAssembly::addSettings(settings::SettingsView &view)
{
    // The lambda captures the raw pointer, so m_keepAwake must outlive this factory and the rows
    // it makes.
    if (KeepAwakeAssembly *keepAwake = m_keepAwake.get())
        view.keepAwakeRows = [keepAwake]() -> QWidget * { return new KeepAwakeSettingsRows(*keepAwake); };
}

void UtilitiesAssembly::statusMenuBuilt(StatusMenuBuilder &menu)
{
    if (!m_keepAwake)
        return;
    // The item is owned by the keep-awake submenu, so the status menu must not use it after
    // m_keepAwake is gone.
    menu.setKeepAwakeItem(m_keepAwake->menu().item());
    // The item's state line is current whenever the status menu opens.
    QObject::connect(menu.menu(), &QMenu::aboutToShow, &m_keepAwake->menu(), &KeepAwakeMenu::refresh);
}

void UtilitiesAssembly::addActivity(update::UpdateActivity &activity) const
{
    // Without a keep-awake unit the caller's value is left as it was.
    if (m_keepAwake)
        activity.keepAwakeOn = !m_keepAwake->controller().session().isOff();
}

} // namespace ferrick::app
