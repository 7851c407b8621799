/*
 * Guards the update engine by distribution channel: user checks and changes to the automatic
 * setting reach it only for `Direct`. The automatic setting and last check date are read from the
 * engine each time, not cached here.
 */
#include "FerrickUpdate/UpdateController.h"

#include "FerrickUpdate/UpdatePolicy.h"
#include "FerrickUpdate/UpdaterDriving.h"

namespace ferrick::update {

UpdateController::UpdateController(std::shared_ptr<UpdaterDriving> updater, DistributionChannel channel,
                                   double minInterval)
    : m_updater(std::move(updater))
    , m_channel(channel)
    , m_minInterval(minInterval)
{
    // Needed because setAutomaticChecksEnabled ignores other channels and so couldn't turn off a
    // setting the engine already has on.
    if (m_channel != DistributionChannel::Direct)
        m_updater->setAutomaticallyChecksForUpdates(false);
}

bool UpdateController::showsUpdateControls() const
{
    return m_channel == DistributionChannel::Direct;
}

bool UpdateController::automaticChecksEnabled() const
{
    return m_updater->automaticallyChecksForUpdates();
}

void UpdateController::setAutomaticChecksEnabled(bool enabled)
{
    if (m_channel == DistributionChannel::Direct)
        m_updater->setAutomaticallyChecksForUpdates(enabled);
}

void UpdateController::checkForUpdates()
{
    if (m_channel == DistributionChannel::Direct)
        m_updater->checkForUpdates();
}

void UpdateController::checkForUpdatesInBackgroundIfDue(double now)
{
    // `now`, the last check date and the minimum interval must share one unit and epoch, as the
    // policy subtracts them directly.
    if (UpdatePolicy::shouldAutoCheck(m_channel, m_updater->automaticallyChecksForUpdates(),
                                      m_updater->lastUpdateCheckDate(), now, m_minInterval))
        m_updater->checkForUpdatesInBackground();
}

} // namespace ferrick::update
