#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"

#include <memory>

namespace ferrick::platform {
class PowerSaverMode;
}
namespace ferrick::limits {
class LimitsController;
class LimitsNotificationAuthorizing;
class StatusBarLimitsWatcher;
} // namespace ferrick::limits

namespace ferrick::app {

/// AI usage limits in the running application: one limits controller for the
/// process (the hub footer starts it while shown, so what was notified is
/// remembered across openings), the status-bar watcher (started at launch
/// only with the bubble, refreshed when the status menu opens and after a
/// wake), the footer lines and the AI limits settings page. Its launch and
/// teardown steps are both "usage limits"; the teardown cancels any Codex
/// run started for live limits. Absent unless the run reads the limits.
class LimitsAssembly final : public FeatureAssembly
{
public:
    explicit LimitsAssembly(FeatureContext context);
    ~LimitsAssembly() override;

    std::vector<FeatureStep> launchSteps() override;
    std::vector<FeatureStep> teardownSteps() override;
    void addTabPages(hub::HubTabPanelInputs &inputs) override;
    void addSettings(settings::SettingsView &view) override;
    void statusMenuBuilt(StatusMenuBuilder &menu) override;
    std::optional<StatusItemLimits> statusItemLimits() const override;

    limits::LimitsController *controller() const { return m_controller.get(); }
    limits::StatusBarLimitsWatcher *watcher() const { return m_watcher.get(); }

private:
    void start();
    void stop();
    void refreshWatcher();

    bool m_enabled = false;
    QString m_dataDirectory;
    std::shared_ptr<const platform::PowerSaverMode> m_powerSaver;
    std::shared_ptr<limits::LimitsNotificationAuthorizing> m_authorizer;
    std::unique_ptr<limits::LimitsController> m_controller;
    std::unique_ptr<limits::StatusBarLimitsWatcher> m_watcher;
    std::shared_ptr<void> m_sleepWake;
    core::Subscription m_wake;
    QMetaObject::Connection m_menuOpens;
};

} // namespace ferrick::app
