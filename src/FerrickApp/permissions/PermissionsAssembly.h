#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <memory>

namespace ferrick::app {

class PermissionFeature;
class PermissionsUiTestChannel;

/// Ondrel's permissions in the running application: the coordinator over the
/// consent record, its host window and the Permissions tab, and their test
/// channel. Absent when this run has no consent record. Its launch and
/// teardown step is "permission coordinator"; every other feature reaches the
/// permissions through the shell.
class PermissionsAssembly final : public FeatureAssembly
{
public:
    explicit PermissionsAssembly(FeatureContext context);
    ~PermissionsAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    /// "permission coordinator": no request goes on, and the dialog closes, while the rest stops.
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    /// General's "Show the welcome again", once the host window has the welcome.
    void addSettings(settings::SettingsView &view) override;

    /// Null before the launch step or without a consent record.
    PermissionFeature *feature() const { return m_permissions.get(); }

private:
    void start();

    std::unique_ptr<PermissionFeature> m_permissions;
    std::unique_ptr<PermissionsUiTestChannel> m_testChannel;
};

} // namespace ferrick::app
