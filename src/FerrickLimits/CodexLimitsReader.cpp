/*
 * Extracts Codex usage windows from the end of a rollout file. latest() leaves finding and reading
 * the file to LimitsFiles and hands it two functions: a name filter and parseLastUsableLine(),
 * which tries the tail's lines from the end through decodeLine(). Apart from the fixed settings of
 * the constructor no state is kept, so each call reads afresh.
 */
#include "FerrickLimits/CodexLimitsReader.h"

#include "FerrickLimits/LimitsFiles.h"

#include <cstring>

namespace ferrick::limits {

namespace {

bool isRolloutName(const char *name)
{
    return std::strncmp(name, "rollout-", 8) == 0 && LimitsFiles::hasJsonLinesExtension(name);
}

/// A window object: all three members are required.
bool decodeWindow(const std::optional<QJsonObject> &object, std::optional<CodexLimitsWindow> &out)
{
    // No object is a success with `out` empty; false means the object is there but malformed or
    // incomplete.
    out.reset();
    if (!object)
        return true;
    std::optional<double> used;
    std::optional<qint64> minutes;
    std::optional<double> resets;
    if (!LimitsFiles::optionalNumber(*object, QStringLiteral("used_percent"), used) || !used
        || !LimitsFiles::optionalInteger(*object, QStringLiteral("window_minutes"), minutes) || !minutes
        || !LimitsFiles::optionalNumber(*object, QStringLiteral("resets_at"), resets) || !resets)
        return false;
    out = CodexLimitsWindow{*used, *minutes, *resets};
    return true;
}

std::optional<CodexLimitsSnapshot> decodeLine(const QByteArray &bytes, double measuredAt)
{
    // Cheap test first: most lines of a rollout carry no figures.
    if (!bytes.contains("\"rate_limits\""))
        return std::nullopt;
    const auto root = LimitsFiles::parseObject(bytes);
    if (!root)
        return std::nullopt;
    std::optional<QJsonObject> rateLimits;
    if (!LimitsFiles::optionalObject(*root, QStringLiteral("rate_limits"), rateLimits) || !rateLimits)
        return std::nullopt;
    std::optional<QJsonObject> primary;
    std::optional<QJsonObject> secondary;
    if (!LimitsFiles::optionalObject(*rateLimits, QStringLiteral("primary"), primary)
        || !LimitsFiles::optionalObject(*rateLimits, QStringLiteral("secondary"), secondary))
        return std::nullopt;
    CodexLimitsSnapshot snapshot;
    snapshot.measuredAt = measuredAt;
    // One malformed window rejects the whole line, even if the other is good; the caller then goes
    // on to an earlier line.
    if (!decodeWindow(primary, snapshot.primary) || !decodeWindow(secondary, snapshot.secondary))
        return std::nullopt;
    // A line with neither window must not count as usable, or it would hide older figures.
    if (!snapshot.primary && !snapshot.secondary)
        return std::nullopt;
    return snapshot;
}

} // namespace

CodexLimitsReader::CodexLimitsReader(QString sessionsRoot, std::shared_ptr<LimitsTailReading> tailReader,
                                     qint64 maxTailBytes)
    : m_sessionsRoot(std::move(sessionsRoot))
    , m_tailReader(std::move(tailReader))
    , m_maxTailBytes(maxTailBytes)
{
}

CodexLimitsState CodexLimitsReader::latest()
{
    return LimitsFiles::readFreshestTail<CodexLimitsSnapshot>(m_sessionsRoot, isRolloutName, *m_tailReader,
                                                              m_maxTailBytes, parseLastUsableLine);
}

std::optional<CodexLimitsSnapshot> CodexLimitsReader::parseLastUsableLine(const QByteArray &tail, double measuredAt)
{
    // Checked for the tail as a whole: invalid bytes in one line reject every line.
    if (!LimitsFiles::isValidUtf8(tail))
        return std::nullopt;
    const QList<QByteArray> lines = LimitsFiles::lines(tail);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (auto snapshot = decodeLine(*it, measuredAt))
            return snapshot;
    }
    return std::nullopt;
}

} // namespace ferrick::limits
