/*
 * Translates the engine's reminder hooks into calls on the reminder, which holds the state; this
 * object keeps only a reference, so the reminder must outlive it.
 */
#include "FerrickApp/updates/UpdateFrameworkReminderDelegate.h"

#include "FerrickUpdate/GentleUpdateReminder.h"

namespace ferrick::app {

UpdateFrameworkReminderDelegate::UpdateFrameworkReminderDelegate(update::GentleUpdateReminder &reminder)
    : m_reminder(reminder)
{
}

// Answered from the focus flag alone, without asking the reminder: true lets the engine show the
// update, false declines.
bool UpdateFrameworkReminderDelegate::shouldHandleShowingScheduledUpdate(bool immediateFocus)
{
    // The engine shows it itself exactly when it would come with focus.
    return immediateFocus;
}

void UpdateFrameworkReminderDelegate::willHandleShowingUpdate(bool willShow, bool userInitiated)
{
    m_reminder.willHandleShowingUpdate(willShow, userInitiated);
}

void UpdateFrameworkReminderDelegate::didReceiveUserAttention()
{
    m_reminder.didReceiveUserAttention();
}

void UpdateFrameworkReminderDelegate::willFinishUpdateSession()
{
    m_reminder.willFinishUpdateSession();
}

} // namespace ferrick::app
