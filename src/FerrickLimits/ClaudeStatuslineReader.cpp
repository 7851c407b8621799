/*
 * Reads the payload file that the hook script saves and turns its rate limit windows into a
 * snapshot. latest separates two failures: a file that cannot be read counts as not configured,
 * while one that was read but yields no snapshot counts as having no rate limits. The file's
 * modification time serves as the time of measurement in both the snapshot and the second failure.
 */
#include "FerrickLimits/ClaudeStatuslineReader.h"

#include "FerrickLimits/LimitsFiles.h"
#include "Platform/posix/RegularFile.h"

namespace ferrick::limits {

namespace {

constexpr qint64 maxPayloadBytes = 1024 * 1024;

/// One window object; false when it does not decode.
bool decodeWindow(const std::optional<QJsonObject> &object, std::optional<ClaudeStatuslineWindow> &out)
{
    // An absent window is not an error: out stays empty and the result is true. A window that is
    // present must hold both numbers, and one broken window makes parse reject the whole payload.
    out.reset();
    if (!object)
        return true;
    std::optional<double> used;
    std::optional<double> resets;
    if (!LimitsFiles::optionalNumber(*object, QStringLiteral("used_percentage"), used) || !used)
        return false;
    if (!LimitsFiles::optionalNumber(*object, QStringLiteral("resets_at"), resets) || !resets)
        return false;
    out = ClaudeStatuslineWindow{*used, *resets};
    return true;
}

} // namespace

ClaudeStatuslineReader::ClaudeStatuslineReader(QString filePath)
    : m_filePath(std::move(filePath))
{
}

ClaudeStatuslineState ClaudeStatuslineReader::latest()
{
    using platform::RegularFile::Status;
    const auto contents = platform::RegularFile::read(m_filePath, maxPayloadBytes, platform::RegularFile::Links::Refuse);
    if (contents.status != Status::Ok)
        return LimitsNotConfigured{};
    const double measuredAt = LimitsFiles::modifiedAt(contents.info);
    if (auto snapshot = parse(contents.bytes, measuredAt))
        return LimitsAvailable<ClaudeStatuslineSnapshot>{*snapshot};
    return LimitsNoRateLimits{measuredAt};
}

std::optional<ClaudeStatuslineSnapshot> ClaudeStatuslineReader::parse(const QByteArray &payload, double measuredAt)
{
    const auto root = LimitsFiles::parseObject(payload);
    if (!root)
        return std::nullopt;
    std::optional<QJsonObject> rateLimits;
    if (!LimitsFiles::optionalObject(*root, QStringLiteral("rate_limits"), rateLimits) || !rateLimits)
        return std::nullopt;
    std::optional<QJsonObject> fiveHour;
    std::optional<QJsonObject> sevenDay;
    if (!LimitsFiles::optionalObject(*rateLimits, QStringLiteral("five_hour"), fiveHour)
        || !LimitsFiles::optionalObject(*rateLimits, QStringLiteral("seven_day"), sevenDay))
        return std::nullopt;
    ClaudeStatuslineSnapshot snapshot;
    snapshot.measuredAt = measuredAt;
    if (!decodeWindow(fiveHour, snapshot.fiveHour) || !decodeWindow(sevenDay, snapshot.sevenDay))
        return std::nullopt;
    // One window is enough: with five_hour alone the snapshot leaves sevenDay empty. With neither
    // there is nothing to show, and latest reports that there are no rate limits.
    if (!snapshot.fiveHour && !snapshot.sevenDay)
        return std::nullopt;
    return snapshot;
}

} // namespace ferrick::limits
