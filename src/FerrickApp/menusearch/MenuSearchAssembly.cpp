/*
 * Ties menu search to the hub and to the Accessibility permission. The feature is built in the
 * constructor, so the model exists before the launch step runs; that step then registers the find
 * source, wires dismissal and the grant, and starts the feature. Without an accessibility service
 * `m_menuSearch` stays null for good, and each step does nothing.
 */
#include "FerrickApp/menusearch/MenuSearchAssembly.h"

#include "FerrickApp/shell/AppServices.h"
#include "FerrickApp/menusearch/MenuSearchFeature.h"
#include "FerrickApp/permissions/PermissionFeature.h"
#include "FerrickHub/HubPanelModel.h"
#include "FerrickHub/HubTabPanel.h"
#include "FerrickHub/MenuItemFindSource.h"
#include "FerrickHub/MenuSearchModel.h"
#include "FerrickHub/MenuSearchView.h"
#include "FerrickPermissions/PermissionCoordinator.h"
#include "Platform/MenuAccessibility.h"

namespace ferrick::app {

MenuSearchAssembly::MenuSearchAssembly(FeatureContext context)
    : FeatureAssembly(context)
{
    AppServices &services = this->services();
    if (services.makeMenuAccessibility) {
        if (std::unique_ptr<platform::MenuAccessibility> accessibility = services.makeMenuAccessibility())
            m_menuSearch = std::make_unique<MenuSearchFeature>(MenuSearchFeature::Services{
                services.hub.frontApplication, services.hub.mainQueue, services.hub.ownProcessId,
                std::move(accessibility)});
    }
}

MenuSearchAssembly::~MenuSearchAssembly() = default;

hub::MenuSearchModel *MenuSearchAssembly::model() const
{
    return m_menuSearch ? &m_menuSearch->model() : nullptr;
}

std::vector<FeatureStep> MenuSearchAssembly::launchSteps()
{
    return {{QStringLiteral("menu search"), [this] { start(); }}};
}

std::vector<FeatureStep> MenuSearchAssembly::teardownSteps()
{
    return {{QStringLiteral("menu search"), [this] { stop(); }}};
}

void MenuSearchAssembly::addTabPages(hub::HubTabPanelInputs &inputs)
{
    // The factory holds the model itself, not this assembly, so the model must outlive it. Each
    // call returns a new page without a parent, which the caller has to take over.
    if (hub::MenuSearchModel *search = model())
        inputs.makeMenuSearchPage = [search]() -> QWidget * { return new hub::MenuSearchView(*search); };
}

void MenuSearchAssembly::start()
{
    if (!m_menuSearch)
        return;
    hub::MenuSearchModel *search = &m_menuSearch->model();
    // The registry shares ownership of the source, so the callback checks the alive token before
    // it touches the raw `search` pointer; once the token has expired it yields no entries.
    shell().hubPanelModel().findSources().registerSource(std::make_shared<hub::MenuItemFindSource>(
        QStringLiteral("menu-items"), [alive = std::weak_ptr<void>(aliveToken()), search] {
            return alive.lock() ? search->entries() : std::vector<hub::MenuItemEntry>();
        }));
    // Pressing an item closes the hub.
    search->setDismiss(weakly<MenuSearchAssembly>([](MenuSearchAssembly &self) { self.shell().dismissHubPanel(); }));
    followAccessibilityGrant();
    m_menuSearch->start();
    // A grant from an earlier run: the session's switch may be off again.
    if (PermissionFeature *permissions = shell().permissions();
        permissions && permissions->isGranted(permissions::PermissionKind::Accessibility))
        m_menuSearch->accessibilityGrantChanged(true);
}

void MenuSearchAssembly::followAccessibilityGrant()
{
    // Reading and pressing other programs' menus needs the person's
    // Accessibility grant; without a permission record there is none.
    m_menuSearch->setAccessibilityAllowed([alive = std::weak_ptr<void>(aliveToken()), this] {
        // The token is tested first because `shell()` and `m_menuSearch` belong to this object.
        // Permission and service are looked up on each call, so the answer follows later changes,
        // and both must hold.
        PermissionFeature *permissions = alive.lock() ? shell().permissions() : nullptr;
        if (!permissions || !m_menuSearch)
            return false;
        return permissions->isGranted(permissions::PermissionKind::Accessibility)
            && m_menuSearch->isAccessibilityServiceAvailable();
    });
    PermissionFeature *permissions = shell().permissions();
    if (!permissions)
        return;
    permissions::PermissionCoordinator &coordinator = permissions->coordinator();
    // Holds the coordinator by reference, and the copy inside the subscription does too, so
    // `m_grant` must end before the coordinator does.
    const auto isGranted = [&coordinator] {
        return coordinator.snapshotState(permissions::PermissionKind::Accessibility)
            == permissions::PermissionState::Granted;
    };
    // `granted` remembers the last known state between signals, hence `mutable`. A signal that
    // leaves Accessibility as it was is dropped: starting from false, an unrelated change compares
    // false with false and returns, while a grant flips it to true and is reported once. A grant
    // already present at connect time is therefore not reported here; `start()` passes it on
    // itself.
    m_grant = coordinator.changed.connect([this, isGranted, granted = isGranted()]() mutable {
        if (isGranted() == granted)
            return;
        granted = !granted;
        if (m_menuSearch)
            m_menuSearch->accessibilityGrantChanged(granted);
    });
}

void MenuSearchAssembly::stop()
{
    if (m_menuSearch)
        m_menuSearch->stop();
}

} // namespace ferrick::app
