#pragma once

#include "FerrickLimits/LimitsReading.h"
#include "FerrickLimits/LimitsTailReading.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ferrick::limits {

/// Codex usage windows from the newest rollout file ("rollout-*.jsonl" below
/// the sessions root): the last line of its tail that carries "rate_limits".
/// Starts no process and writes nothing.
class CodexLimitsReader final : public CodexLimitsReading
{
public:
    /// The application reads 16384 bytes.
    static constexpr qint64 defaultTailBytes = 16384;

    CodexLimitsReader(QString sessionsRoot, std::shared_ptr<LimitsTailReading> tailReader, qint64 maxTailBytes);

    /// notInstalled: the root is missing or not a folder; noData(none): no
    /// rollout file; noData(mtime): the tail is unreadable or holds no usable
    /// line; available: that line's windows, measured at the file's mtime.
    CodexLimitsState latest() override;

    /// The snapshot of the last line that decodes and carries a window.
    static std::optional<CodexLimitsSnapshot> parseLastUsableLine(const QByteArray &tail, double measuredAt);

    const QString &sessionsRoot() const { return m_sessionsRoot; }

private:
    const QString m_sessionsRoot;
    const std::shared_ptr<LimitsTailReading> m_tailReader;
    const qint64 m_maxTailBytes;
};

} // namespace ferrick::limits
