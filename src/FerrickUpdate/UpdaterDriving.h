#pragma once

#include <optional>

namespace ferrick::update {

/// The one door to the software-update engine.
class UpdaterDriving
{
public:
    virtual ~UpdaterDriving() = default;

    /// Whether the engine checks on its own schedule.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    /// When the engine last checked (seconds since 1970), if ever.
    virtual std::optional<double> lastUpdateCheckDate() const = 0;
    /// A check the user asked for; the engine reports progress and result itself.
    virtual void checkForUpdates() = 0;
    /// A check the user did not ask for.
    virtual void checkForUpdatesInBackground() = 0;
};

} // namespace ferrick::update
