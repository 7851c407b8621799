#pragma once

#include "FerrickApp/UpdaterDriving.h"

namespace ferrick::app {

/// The driver while this build has no update engine: never checks
/// automatically, has never checked, and every check does nothing.
class NullUpdaterDriver final : public UpdaterDriving
{
public:
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    std::optional<double> lastUpdateCheckDate() const override { return std::nullopt; }
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}
};

} // namespace ferrick::app
