#pragma once

#include "FerrickUpdate/engine/UpdateUserDriver.h"

namespace ferrick::update {
class GentleUpdateReminder;
}

namespace ferrick::app {

/// Feeds the engine's gentle-reminder questions and reports into the
/// reminder: a scheduled update is shown only with immediate focus (never, for
/// a tray program checking in the background), otherwise it waits as a badge.
class UpdateFrameworkReminderDelegate final : public update::UpdateReminderHooks
{
public:
    explicit UpdateFrameworkReminderDelegate(update::GentleUpdateReminder &reminder);

    bool shouldHandleShowingScheduledUpdate(bool immediateFocus) override;
    void willHandleShowingUpdate(bool willShow, bool userInitiated) override;
    void didReceiveUserAttention() override;
    void willFinishUpdateSession() override;

private:
    update::GentleUpdateReminder &m_reminder;
};

} // namespace ferrick::app
