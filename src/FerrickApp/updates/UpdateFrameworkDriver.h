#pragma once

#include "FerrickApp/updates/UpdateFrameworkReminderDelegate.h"

#include "FerrickUpdate/UpdaterDriving.h"
#include "FerrickUpdate/engine/UpdateEngine.h"

#include <memory>

namespace ferrick::app {

/// The update door over our own engine: creates the engine with its user
/// driver (the windows), the relaunch delegate (absent in safe mode) and the
/// reminder, starts its schedule, and lets the reminder's "Show update…" ask
/// for a check the person started (which brings a waiting update forward).
class UpdateFrameworkDriver final : public update::UpdaterDriving
{
public:
    UpdateFrameworkDriver(std::unique_ptr<update::UpdateEngine> engine, update::UpdateEngineDelegate *updaterDelegate,
                          update::GentleUpdateReminder &reminder);
    ~UpdateFrameworkDriver() override;

    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool enabled) override;
    std::optional<double> lastUpdateCheckDate() const override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

    update::UpdateEngine &engine() const { return *m_engine; }

private:
    UpdateFrameworkReminderDelegate m_reminderDelegate;
    update::GentleUpdateReminder &m_reminder;
    std::unique_ptr<update::UpdateEngine> m_engine;
};

} // namespace ferrick::app
