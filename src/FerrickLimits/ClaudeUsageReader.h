#pragma once

#include "FerrickLimits/LimitsReading.h"
#include "FerrickLimits/LimitsTailReading.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ferrick::limits {

/// Claude usage from the newest Claude Code transcript: the tokens of the usage
/// records in its last bytes and a rejected quota with its reset time.
/// Transcript lines are the user's conversation: nothing of them is logged.
class ClaudeUsageReader final : public ClaudeUsageReading
{
public:
    /// The application reads 32768 bytes of ".claude/projects" in the home folder.
    static constexpr qint64 defaultTailBytes = 32768;

    ClaudeUsageReader(QString projectsRoot, std::shared_ptr<LimitsTailReading> tailReader, qint64 maxTailBytes);

    /// notInstalled: the root is missing or not a folder; noData(none): no
    /// transcript; noData(mtime): the tail is unreadable, not UTF-8 or holds no
    /// usable line; available otherwise.
    ClaudeUsageState latest() override;

    /// The reading of a transcript's tail; none when the bytes are not valid
    /// UTF-8 as a whole or no line held a usage record or a rejection. A total
    /// beyond the 64-bit range stops at the largest value.
    static std::optional<ClaudeUsageSnapshot> parse(const QByteArray &tail, double measuredAt);

private:
    const QString m_projectsRoot;
    const std::shared_ptr<LimitsTailReading> m_tailReader;
    const qint64 m_maxTailBytes;
};

} // namespace ferrick::limits
