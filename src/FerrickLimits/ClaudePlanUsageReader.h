#pragma once

#include "FerrickLimits/LimitsReading.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace ferrick::limits {

/// Reads the Claude application's plan-usage history
/// ("Claude/plan-usage-history.json", LimitsRoots::claudePlanUsageFiles),
/// never writing it. Each read takes the first of the paths where anything
/// exists. Only a regular file of at most 16 MiB is read.
class ClaudePlanUsageReader final : public ClaudePlanUsageReading
{
public:
    explicit ClaudePlanUsageReader(QStringList filePaths);

    /// notInstalled: nothing at the path; noData(mtime or none): unreadable (a
    /// folder, a pipe, too large), undecodable or without a complete sample;
    /// available: the last sample in array order holding both percentages.
    ClaudePlanUsageState latest() override;

    static std::optional<ClaudePlanUsageSnapshot> parse(const QByteArray &data);

private:
    const QStringList m_filePaths;
};

} // namespace ferrick::limits
