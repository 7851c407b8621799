#pragma once

#include "FerrickLimits/LimitsReadings.h"

#include <QString>

namespace ferrick::limits {

/// Keeps the last good app-server reading in one compact JSON file (0600), so a
/// restart has a reading before any session runs. Dates in the file are
/// seconds since 2001-01-01T00:00:00Z. A plain value; usable from any thread.
class CodexAppServerSnapshotStore
{
public:
    explicit CodexAppServerSnapshotStore(QString filePath);

    /// The stored reading; none when the file is missing, not a regular file
    /// (a link or a pipe is never followed or waited on), over 64 KiB, or not in
    /// the format.
    std::optional<CodexLimitsSnapshot> load() const;
    /// Replaces the file by renaming a 0600 temporary file
    /// (".codex-limits-<UUID>") over it; creates the folder (0700). Failures are
    /// silent and leave the previous file as it was.
    void save(const CodexLimitsSnapshot &snapshot) const;

    const QString &filePath() const { return m_filePath; }

    /// Seconds between 1970 and 2001.
    static constexpr double referenceDateOffset = 978307200.0;

private:
    QString m_filePath;
};

/// Whether a new app-server session is due.
namespace CodexAppServerRefreshPolicy {

/// Not due while `pausedUntil` lies after `now`; due without an attempt; else
/// due when the time since the attempt reaches delay(since the interaction
/// (0 with none), lowPower).
bool isDue(double now, std::optional<double> lastAttemptAt, std::optional<double> lastInteractionAt, bool lowPower,
           std::optional<double> pausedUntil);

/// 1800 s in low power; else 120 s up to 300 s since the interaction, 300 s up
/// to 3600 s, 900 s up to 14400 s, 1800 s beyond.
double delay(double sinceInteraction, bool lowPower);

} // namespace CodexAppServerRefreshPolicy

} // namespace ferrick::limits
