/*
 * Takes the first of the given paths that exists, reads it up to a size limit and returns the last
 * complete sample in its array. The outcomes are kept apart: no file at all means not installed,
 * while a file that is there but gives nothing usable means no data, with its modification time
 * where that is known.
 */
#include "FerrickLimits/ClaudePlanUsageReader.h"

#include "FerrickLimits/LimitsFiles.h"
#include "Platform/posix/RegularFile.h"

#include <QFile>
#include <QJsonArray>

#include <sys/stat.h>

namespace ferrick::limits {

namespace {

constexpr qint64 maxHistoryBytes = 16 * 1024 * 1024;

struct Sample {
    double t = 0;
    std::optional<qint64> fiveHour;
    std::optional<qint64> sevenDay;
    bool hasUsage = false;
};

} // namespace

ClaudePlanUsageReader::ClaudePlanUsageReader(QStringList filePaths)
    : m_filePaths(std::move(filePaths))
{
}

ClaudePlanUsageState ClaudePlanUsageReader::latest()
{
    using platform::RegularFile::Status;
    struct stat info {};
    const QString *found = nullptr;
    for (const QString &path : m_filePaths) {
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            found = &path;
            break;
        }
        // These two errors mean nothing is there, so the next path is tried. Any other error, such
        // as a refused permission, ends the search: something may exist that cannot be seen, so it
        // is not reported as not installed.
        if (errno != ENOENT && errno != ENOTDIR)
            return LimitsNoData{};
    }
    if (!found)
        return LimitsNotInstalled{};
    // Kept for the case where the read fails; after a good read the time comes from the file that
    // was actually read.
    const double modified = LimitsFiles::modifiedAt(info);
    const auto contents = platform::RegularFile::read(*found, maxHistoryBytes);
    if (contents.status != Status::Ok)
        return LimitsNoData{modified};
    if (auto snapshot = parse(contents.bytes))
        return LimitsAvailable<ClaudePlanUsageSnapshot>{*snapshot};
    return LimitsNoData{LimitsFiles::modifiedAt(contents.info)};
}

std::optional<ClaudePlanUsageSnapshot> ClaudePlanUsageReader::parse(const QByteArray &data)
{
    const auto root = LimitsFiles::parseObject(data);
    if (!root)
        return std::nullopt;
    const QJsonValue samplesValue = root->value(QStringLiteral("samples"));
    if (!samplesValue.isArray())
        return std::nullopt;
    const QJsonArray samples = samplesValue.toArray();
    // The whole file must decode before any sample is taken.
    QList<Sample> decoded;
    decoded.reserve(samples.size());
    for (const QJsonValue &value : samples) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        Sample sample;
        std::optional<double> t;
        if (!LimitsFiles::optionalNumber(object, QStringLiteral("t"), t) || !t)
            return std::nullopt;
        sample.t = *t;
        std::optional<QJsonObject> usage;
        if (!LimitsFiles::optionalObject(object, QStringLiteral("u"), usage))
            return std::nullopt;
        if (usage) {
            sample.hasUsage = true;
            if (!LimitsFiles::optionalInteger(*usage, QStringLiteral("fh"), sample.fiveHour)
                || !LimitsFiles::optionalInteger(*usage, QStringLiteral("sd"), sample.sevenDay))
                return std::nullopt;
        }
        decoded.append(sample);
    }
    // Walks backwards and stops at the first sample with both numbers. With the samples (10, 20)
    // and (30, none) the result is 10 and 20; a t of 1500 comes out as 1.5.
    for (auto it = decoded.crbegin(); it != decoded.crend(); ++it) {
        if (it->hasUsage && it->fiveHour && it->sevenDay)
            return ClaudePlanUsageSnapshot{{*it->fiveHour}, {*it->sevenDay}, it->t / 1000.0};
    }
    return std::nullopt;
}

} // namespace ferrick::limits
