/*
 * Turns the update engine's reports into one flag that says whether an update is waiting, each
 * report overwriting the last.
 */
#include "FerrickUpdate/GentleUpdateReminder.h"

namespace ferrick::update {

bool GentleUpdateReminder::shouldHandleScheduledUpdate(bool immediateFocus)
{
    setAvailable(!immediateFocus);
    return immediateFocus;
}

void GentleUpdateReminder::willHandleShowingUpdate(bool willShow, bool userInitiated)
{
    setAvailable(!willShow && !userInitiated);
}

void GentleUpdateReminder::didReceiveUserAttention()
{
    setAvailable(false);
}

void GentleUpdateReminder::willFinishUpdateSession()
{
    setAvailable(false);
}

void GentleUpdateReminder::openUpdate()
{
    if (showUpdate)
        showUpdate();
}

void GentleUpdateReminder::setAvailable(bool available)
{
    // Set before the callback runs, so onChanged reads the new value.
    m_available.set(available);
    if (onChanged)
        onChanged();
}

} // namespace ferrick::update
