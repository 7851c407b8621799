#pragma once

#include "FerrickLimits/LimitsReadings.h"
#include "FerrickLimits/LimitsTailReading.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <sys/stat.h>

#include <functional>
#include <optional>

/// File and JSON helpers the usage readers share.
namespace ferrick::limits::LimitsFiles {

/// A file's modification time in seconds since 1970, with its nanoseconds.
double modifiedAt(const struct stat &info);

struct FreshFile {
    QString path;
    double modified = 0;
};

/// Whether `path` names a folder (a symbolic link to one counts).
bool isFolder(const QString &path);

/// The most recently modified regular file below `root` (every depth) whose
/// name `accepts`. Hidden entries (names beginning with ".") are skipped and
/// hidden folders not entered; symbolic links are passed over, never followed,
/// so the walk cannot loop. Among files modified at the same instant the one met
/// first stays. Folders that cannot be opened are passed over; none when the
/// root cannot be opened or nothing qualifies.
std::optional<FreshFile> freshestFile(const QString &root, const std::function<bool(const char *name)> &accepts);

/// Whether `name` ends in exactly ".jsonl" (case-sensitive) and has more before it.
bool hasJsonLinesExtension(const char *name);

/// Reads of optional JSON members: a member that is absent or null leaves the
/// result empty and succeeds; one of another JSON type fails (returns false).
bool optionalNumber(const QJsonObject &object, const QString &key, std::optional<double> &out);
/// A number without a fraction that fits 64 bits.
bool optionalInteger(const QJsonObject &object, const QString &key, std::optional<qint64> &out);
bool optionalObject(const QJsonObject &object, const QString &key, std::optional<QJsonObject> &out);
bool optionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out);

/// One JSON object from `bytes`; none when the text is not exactly one object.
std::optional<QJsonObject> parseObject(const QByteArray &bytes);

/// Whether `bytes` are valid UTF-8 as a whole (a tail cut inside a multi-byte
/// character is not).
bool isValidUtf8(const QByteArray &bytes);

/// The pieces of `bytes` between line feeds, empty pieces dropped.
QList<QByteArray> lines(const QByteArray &bytes);

/// The reading both tail readers make: notInstalled when `root` is missing or
/// not a folder; noData(none) without a file `accepts` takes; noData(mtime)
/// when the newest one's tail cannot be read or `parse(tail, mtime)` gives
/// nothing; else available.
template<typename Snapshot, typename Parse>
std::variant<LimitsNoData, LimitsAvailable<Snapshot>, LimitsNotInstalled>
readFreshestTail(const QString &root, const std::function<bool(const char *name)> &accepts,
                 LimitsTailReading &tailReader, qint64 maxTailBytes, Parse parse)
{
    if (!isFolder(root))
        return LimitsNotInstalled{};
    const auto freshest = freshestFile(root, accepts);
    if (!freshest)
        return LimitsNoData{};
    const auto tail = tailReader.tail(freshest->path, maxTailBytes);
    if (!tail)
        return LimitsNoData{freshest->modified};
    if (std::optional<Snapshot> snapshot = parse(*tail, freshest->modified))
        return LimitsAvailable<Snapshot>{*snapshot};
    return LimitsNoData{freshest->modified};
}

} // namespace ferrick::limits::LimitsFiles
