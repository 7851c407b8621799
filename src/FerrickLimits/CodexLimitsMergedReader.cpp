/*
 * Joins two Codex readings by asking the rollout reader first, passing its time to the app-server
 * source, then comparing timestamps.
 */
#include "FerrickLimits/CodexLimitsMergedReader.h"

namespace ferrick::limits {

CodexLimitsMergedReader::CodexLimitsMergedReader(std::shared_ptr<CodexLimitsReading> rollout,
                                                 std::shared_ptr<CodexAppServerLimitsSource> appServer)
    : m_rollout(std::move(rollout))
    , m_appServer(std::move(appServer))
{
}

CodexLimitsState CodexLimitsMergedReader::latest()
{
    const CodexLimitsState reading = m_rollout->latest();
    const auto rollout = availableSnapshot<CodexLimitsSnapshot>(reading);
    m_appServer->refreshIfDue(rollout ? std::optional<double>(rollout->measuredAt) : std::nullopt);
    const auto appServer = m_appServer->cachedSnapshot();
    // Without a snapshot the rollout state passes unchanged, including why it has no figures.
    if (!appServer)
        return reading;
    // Rollout 100 against app server 100 keeps the rollout; 101 replaces it.
    if (!rollout || rollout->measuredAt < appServer->measuredAt)
        return LimitsAvailable<CodexLimitsSnapshot>{*appServer};
    return reading;
}

void CodexLimitsMergedReader::watchingDidBegin()
{
    m_appServer->noteInteraction();
    m_rollout->watchingDidBegin();
}

} // namespace ferrick::limits
