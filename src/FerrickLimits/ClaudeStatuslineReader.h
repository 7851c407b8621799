#pragma once

#include "FerrickLimits/LimitsReading.h"

#include <QByteArray>
#include <QString>

namespace ferrick::limits {

/// Reads the statusline hook's output file ("limits/claude-statusline.json" in
/// the data folder): one payload as Claude Code sent it. Only regular files are
/// read (a link or pipe at the path reads as not configured), up to 1 MiB.
class ClaudeStatuslineReader final : public ClaudeStatuslineReading
{
public:
    explicit ClaudeStatuslineReader(QString filePath);

    /// notConfigured: nothing (or no readable regular file) at the path;
    /// noRateLimits(mtime): the payload does not decode or holds no window;
    /// available: at least one of the two windows, measured at the file's mtime.
    ClaudeStatuslineState latest() override;

    /// The snapshot in `payload`, or none when it does not decode (a window lacks
    /// a number, a member has another type) or holds no window.
    static std::optional<ClaudeStatuslineSnapshot> parse(const QByteArray &payload, double measuredAt);

    const QString &filePath() const { return m_filePath; }

private:
    const QString m_filePath;
};

} // namespace ferrick::limits
