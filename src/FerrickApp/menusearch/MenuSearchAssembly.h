#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"

#include <memory>

namespace ferrick::hub {
class MenuSearchModel;
}

namespace ferrick::app {

class MenuSearchFeature;

/// Searching the front application's menus from the hub: the search (built
/// with the assembly, since the hub panel model refers to it), its find
/// source and page, and the Accessibility grant it follows. Absent when this
/// run has no accessibility service. Its launch and teardown steps are both
/// "menu search".
class MenuSearchAssembly final : public FeatureAssembly
{
public:
    explicit MenuSearchAssembly(FeatureContext context);
    ~MenuSearchAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;

    /// Null without an accessibility service.
    MenuSearchFeature *feature() const { return m_menuSearch.get(); }
    /// The search model the hub panel shows; null without the feature.
    hub::MenuSearchModel *model() const;

private:
    void start();
    void followAccessibilityGrant();
    void stop();

    std::unique_ptr<MenuSearchFeature> m_menuSearch;
    // Ends before the permission coordinator it follows.
    core::Subscription m_grant;
};

} // namespace ferrick::app
