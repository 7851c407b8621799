#pragma once

#include "FerrickApp/shell/FeatureAssembly.h"
#include "FerrickCoreTypes/Signal.h"

#include <atomic>
#include <memory>

namespace ferrick::platform {
class PowerSaverMode;
class ReadRunning;
} // namespace ferrick::platform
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
/// wake), the footer lines and the AI limits settings page. Both read their
/// files on one read worker of the feature. Its launch and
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
    /// The limits files are read here, never on the main thread; before the
    /// controller and the watcher, which ask it.
    std::unique_ptr<platform::ReadRunning> m_reads;
    /// The live Codex switch as the readers see it on the read worker.
    std::shared_ptr<std::atomic_bool> m_codexLive;
    core::Subscription m_codexLiveKey;
    std::unique_ptr<limits::LimitsController> m_controller;
    std::unique_ptr<limits::StatusBarLimitsWatcher> m_watcher;
    std::shared_ptr<void> m_sleepWake;
    core::Subscription m_wake;
    QMetaObject::Connection m_menuOpens;
};

} // namespace ferrick::app
