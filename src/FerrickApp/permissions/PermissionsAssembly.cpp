/*
 * Connects the permission feature to the running application. The launch step gathers stores,
 * probes and callbacks into one set of inputs and builds the feature from it; before that step, or
 * without a consent path, the feature is null, and teardown, tab and settings each test for this.
 * The tab page looks the feature up when it is made, while the settings hook is installed only if
 * the host window already exists, so `addSettings` has to follow the launch step. Callbacks that
 * may run later check a weak token first, so that they do nothing once the assembly has gone.
 */
#include "FerrickApp/permissions/PermissionsAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickApp/permissions/PermissionHostWindow.h"
#include "FerrickApp/permissions/PermissionsUiTestChannel.h"
#include "FerrickCore/AccessibilityDisplayReading.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickPermissions/CapabilityProbing.h"
#include "FerrickSettings/SettingsView.h"

namespace ferrick::app {

namespace {

/// Every facility present: where no probes are given.
class AllFacilitiesPresent final : public permissions::CapabilityProbing
{
public:
    bool isAvailable(permissions::PermissionKind) const override { return true; }
};

} // namespace

PermissionsAssembly::PermissionsAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
}

// Defined here because the header only forward-declares the two owned types, and `unique_ptr`
// needs them complete to delete them. The test channel is destroyed before the feature it was made
// for.
PermissionsAssembly::~PermissionsAssembly() = default;

std::vector<FeatureStep> PermissionsAssembly::launchSteps()
{
    return {{QStringLiteral("permission coordinator"), [this] { start(); }}};
}

std::vector<FeatureStep> PermissionsAssembly::teardownSteps()
{
    return {{QStringLiteral("permission coordinator"), [this] {
                 // The feature is shut down but not destroyed, so `m_permissions` stays non-null
                 // after teardown.
                 if (m_permissions)
                     m_permissions->shutDown();
             }}};
}

void PermissionsAssembly::start()
{
    AppServices &services = this->services();
    if (services.consentStorePath.isEmpty())
        return;
    std::unique_ptr<permissions::CapabilityProbing> probes;
    if (services.makeCapabilityProbes)
        probes = services.makeCapabilityProbes();
    // Covers both a missing factory and a factory that returned null, so the feature always
    // receives a probe object.
    if (!probes)
        probes = std::make_unique<AllFacilitiesPresent>();
    PermissionFeature::Inputs inputs{services.hub.defaults, services.hub.mainQueue, shell().accentStore(),
                                     services.hub.systemAccent};
    inputs.consentStorePath = services.consentStorePath;
    inputs.probes = std::move(probes);
    inputs.processStartedAt = services.processStartedAt;
    inputs.now = services.now;
    inputs.testChannelsAllowed = services.testChannelsAllowed;
    // The reader is asked at each call, so a changed setting is picked up. Only its address is
    // captured, so it must outlive the feature.
    inputs.reducesMotion = [reader = &services.accessibilityReader] { return reader->reduceMotionEnabled(); };
    inputs.openSettings = weakly<PermissionsAssembly>(
        [](PermissionsAssembly &self, permissions::PermissionKind) { self.shell().showTab(hub::HubTab::Permissions); });
    inputs.quit = weakly<PermissionsAssembly>([](PermissionsAssembly &self) { self.shell().quit(); });
    // The same relaunch as every other restart of Ondrel; the tab says so
    // when it could not start and Ondrel keeps running.
    inputs.relaunch = [alive = std::weak_ptr<void>(aliveToken()), this] {
        // The token is tested first, so `shell()` is not touched after the assembly has gone. A
        // dead token gives false, the same answer as a relaunch that did not start.
        return alive.lock() && shell().relaunchAndQuit(QStringLiteral("could not relaunch for a permission: "));
    };
    m_permissions = std::make_unique<PermissionFeature>(std::move(inputs));
    if (services.notifications)
        m_testChannel = PermissionsUiTestChannel::make(*m_permissions, services.testChannelsAllowed,
                                                       services.hub.defaults, *services.notifications);
}

void PermissionsAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // The function runs when the page is wanted, not now, so the tab can be registered before the
    // feature exists. It gives null if there is still no feature by then.
    inputs.tabPages[hub::HubTab::Permissions] = [alive = std::weak_ptr<void>(aliveToken()), this]() -> QWidget * {
        return alive.lock() && m_permissions ? m_permissions->makePane() : nullptr;
    };
}

void PermissionsAssembly::addSettings(settings::SettingsView &view)
{
    PermissionHostWindow *host = m_permissions ? m_permissions->hostWindow() : nullptr;
    if (!host || !host->hasWelcome())
        return;
    view.onShowWelcome = [alive = std::weak_ptr<void>(aliveToken()), this] {
        if (!alive.lock() || !m_permissions)
            return;
        // The window is looked up again at the click instead of being captured, so no old pointer
        // is kept.
        if (PermissionHostWindow *window = m_permissions->hostWindow())
            window->showWelcomeAgain();
    };
}

} // namespace ferrick::app
