#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"

#include <memory>

class QAction;

namespace ferrick::app {

struct UpdateFeature;

/// Software updates in the running application: the updater (or, in an armed
/// test build, its test channel), the status menu's Check for Updates and
/// Check Automatically, and the gentle reminder's badge. Absent without update
/// services. Its launch and teardown steps are both "updater".
class UpdatesAssembly final : public FeatureAssembly
{
public:
    explicit UpdatesAssembly(FeatureContext context);
    ~UpdatesAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addStatusMenuActions(StatusMenuBuilder::Actions &actions) override;
    /// General's "Update available" row, while an updater runs.
    void addSettings(settings::SettingsView &view) override;

    /// Null until launched (and without update services).
    UpdateFeature *feature() const { return m_updates.get(); }
    void checkForUpdatesClicked();
    void toggleAutomaticUpdateChecks(QAction *sender);

private:
    void install();
    void reminderChanged();
    void stop();

    std::unique_ptr<UpdateFeature> m_updates;
};

} // namespace ferrick::app
