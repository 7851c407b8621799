#pragma once

#include "FerrickLimits/CodexAppServerLimitsSource.h"
#include "FerrickLimits/LimitsReading.h"

#include <memory>

namespace ferrick::limits {

/// The rollout reading and the app-server snapshot as one reading: the fresher
/// of the two (a tie goes to the rollout file), never mixed. Each latest() also
/// lets the source decide whether to start a session; it never waits for one.
class CodexLimitsMergedReader final : public CodexLimitsReading
{
public:
    CodexLimitsMergedReader(std::shared_ptr<CodexLimitsReading> rollout,
                            std::shared_ptr<CodexAppServerLimitsSource> appServer);

    CodexLimitsState latest() override;
    /// Notes the interaction with the source, then tells the rollout reader.
    void watchingDidBegin() override;

private:
    const std::shared_ptr<CodexLimitsReading> m_rollout;
    const std::shared_ptr<CodexAppServerLimitsSource> m_appServer;
};

} // namespace ferrick::limits
