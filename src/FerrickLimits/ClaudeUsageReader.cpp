/*
 * Adds up token counts and finds the last rejected quota in the end of a JSON-lines transcript.
 * latest() hands parse() to the shared tail reading as a callback; parse() splits the bytes into
 * lines, and decodeLine() turns each one into a TranscriptLine or nothing. The helpers keep no
 * state between calls, so a reading depends only on the bytes and the time passed in.
 */
#include "FerrickLimits/ClaudeUsageReader.h"

#include "FerrickLimits/LimitsFiles.h"

#include <limits>

namespace ferrick::limits {

namespace {

struct TranscriptLine {
    std::optional<qint64> tokens; // present when the line holds a usage record
    bool rejected = false;
    // Filled from a quota of whatever status, so it means something only together with rejected.
    double resetsAt = 0;
};

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // Only operands of the same sign can overflow, so the sign of b tells which end was passed:
    // the largest value minus 5, plus 10, stays at the largest value.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

bool addTokens(const QJsonObject &usage, qint64 &sum)
{
    sum = 0;
    for (const char *key : {"input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens"}) {
        std::optional<qint64> count;
        if (!LimitsFiles::optionalInteger(usage, QLatin1String(key), count))
            return false;
        // A missing count adds nothing: 100 input and 20 output tokens without cache counts give
        // 120. A usage object with none of the four gives 0 and still counts as a record.
        if (count)
            sum = saturatingAdd(sum, *count);
    }
    return true;
}

std::optional<TranscriptLine> decodeLine(const QByteArray &bytes)
{
    const auto root = LimitsFiles::parseObject(bytes);
    if (!root)
        return std::nullopt;
    TranscriptLine line;
    std::optional<QJsonObject> message;
    if (!LimitsFiles::optionalObject(*root, QStringLiteral("message"), message))
        return std::nullopt;
    if (message) {
        std::optional<QJsonObject> usage;
        if (!LimitsFiles::optionalObject(*message, QStringLiteral("usage"), usage))
            return std::nullopt;
        if (usage) {
            qint64 sum = 0;
            if (!addTokens(*usage, sum))
                return std::nullopt;
            line.tokens = sum;
        }
    }
    std::optional<QJsonObject> quota;
    if (!LimitsFiles::optionalObject(*root, QStringLiteral("quotaLimits"), quota))
        return std::nullopt;
    if (quota) {
        std::optional<QString> status;
        std::optional<double> resetsAt;
        // A quota needs both members. If one is missing or has the wrong type, the whole line is
        // dropped, including tokens already read from it.
        if (!LimitsFiles::optionalString(*quota, QStringLiteral("status"), status) || !status
            || !LimitsFiles::optionalNumber(*quota, QStringLiteral("resetsAt"), resetsAt) || !resetsAt)
            return std::nullopt;
        line.rejected = *status == QLatin1String("rejected");
        line.resetsAt = *resetsAt;
    }
    return line;
}

} // namespace

ClaudeUsageReader::ClaudeUsageReader(QString projectsRoot, std::shared_ptr<LimitsTailReading> tailReader,
                                     qint64 maxTailBytes)
    : m_projectsRoot(std::move(projectsRoot))
    , m_tailReader(std::move(tailReader))
    , m_maxTailBytes(maxTailBytes)
{
}

ClaudeUsageState ClaudeUsageReader::latest()
{
    return LimitsFiles::readFreshestTail<ClaudeUsageSnapshot>(m_projectsRoot, LimitsFiles::hasJsonLinesExtension,
                                                              *m_tailReader, m_maxTailBytes, parse);
}

std::optional<ClaudeUsageSnapshot> ClaudeUsageReader::parse(const QByteArray &tail, double measuredAt)
{
    // The check covers the whole tail before it is split, so one invalid sequence rejects the
    // reading rather than a single line.
    if (!LimitsFiles::isValidUtf8(tail))
        return std::nullopt;
    bool seenUsage = false;
    bool seenRejection = false;
    qint64 total = 0;
    std::optional<double> resetsAt;
    for (const QByteArray &bytes : LimitsFiles::lines(tail)) {
        const auto line = decodeLine(bytes);
        // A line that does not decode is skipped without ending the loop, since a tail can begin
        // in the middle of a line.
        if (!line)
            continue;
        if (line->tokens) {
            total = saturatingAdd(total, *line->tokens);
            seenUsage = true;
        }
        // Later lines overwrite earlier ones, so the last rejection gives the reset time: with 100
        // and then 200, 200 is kept. A later quota of another status leaves it in place.
        if (line->rejected) {
            seenRejection = true;
            resetsAt = line->resetsAt;
        }
    }
    if (!seenUsage && !seenRejection)
        return std::nullopt;
    return ClaudeUsageSnapshot{total, seenRejection, seenRejection ? resetsAt : std::nullopt, measuredAt};
}

} // namespace ferrick::limits
