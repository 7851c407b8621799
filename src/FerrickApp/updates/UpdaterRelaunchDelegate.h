#pragma once

#include "FerrickUpdate/engine/UpdateUserDriver.h"

#include <memory>

namespace ferrick::update {
class UpdateRelaunchHold;
}

namespace ferrick::app {

/// The engine's relaunch questions, answered through the relaunch hold when
/// there is one (not in safe mode: the engine then relaunches without asking
/// and installs on quit).
class UpdaterRelaunchDelegate final : public update::UpdateEngineDelegate
{
public:
    UpdaterRelaunchDelegate();
    ~UpdaterRelaunchDelegate() override;

    void setRelaunchHold(std::unique_ptr<update::UpdateRelaunchHold> hold);
    update::UpdateRelaunchHold *relaunchHold() const { return m_hold.get(); }

    bool shouldPostponeRelaunch(std::function<void()> install) override;
    bool willInstallOnQuit(std::function<void()> installNow) override;

private:
    std::unique_ptr<update::UpdateRelaunchHold> m_hold;
};

} // namespace ferrick::app
