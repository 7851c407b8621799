#pragma once

#include "FerrickUpdate/DistributionChannel.h"

#include <memory>

namespace ferrick::update {

class UpdaterDriving;

/// The one door the menus use to reach software updates. Every call returns at
/// once; the engine shows its own progress and errors. Main thread only.
class UpdateController final
{
public:
    /// Keeps the three values; for a channel other than `Direct` it also turns
    /// the engine's automatic checks off.
    UpdateController(std::shared_ptr<UpdaterDriving> updater, DistributionChannel channel, double minInterval);

    DistributionChannel channel() const { return m_channel; }
    /// Whether menus offer "Check for Updates…": exactly for `Direct`.
    bool showsUpdateControls() const;

    bool automaticChecksEnabled() const;
    /// Passed on only for `Direct`; ignored otherwise.
    void setAutomaticChecksEnabled(bool enabled);

    /// A check the person asked for; nothing for a channel other than `Direct`.
    void checkForUpdates();
    /// A background check when automatic checks are on and one is due at `now`
    /// (UpdatePolicy::shouldAutoCheck with the engine's last check date).
    void checkForUpdatesInBackgroundIfDue(double now);

    UpdaterDriving &updater() const { return *m_updater; }

private:
    std::shared_ptr<UpdaterDriving> m_updater;
    DistributionChannel m_channel;
    double m_minInterval;
};

} // namespace ferrick::update
