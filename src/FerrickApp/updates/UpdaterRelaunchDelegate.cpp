/*
 * Passes the engine's two relaunch questions to the hold it owns. Without a hold both answers are
 * false and the callback is dropped uncalled.
 */
#include "FerrickApp/updates/UpdaterRelaunchDelegate.h"

#include "FerrickUpdate/UpdateRelaunchHold.h"

namespace ferrick::app {

// Defined here because the unique_ptr needs the complete hold type to delete it.
UpdaterRelaunchDelegate::UpdaterRelaunchDelegate() = default;
UpdaterRelaunchDelegate::~UpdaterRelaunchDelegate() = default;

void UpdaterRelaunchDelegate::setRelaunchHold(std::unique_ptr<update::UpdateRelaunchHold> hold)
{
    m_hold = std::move(hold);
}

bool UpdaterRelaunchDelegate::shouldPostponeRelaunch(std::function<void()> install)
{
    return m_hold && m_hold->postponeRelaunch(std::move(install));
}

bool UpdaterRelaunchDelegate::willInstallOnQuit(std::function<void()> installNow)
{
    return m_hold && m_hold->willInstallOnQuit(std::move(installNow));
}

} // namespace ferrick::app
