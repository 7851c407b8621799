/*
 * Keeps the last snapshot in a small JSON file and holds the rules for how often a new one is due.
 * save() writes a temporary file beside the target and renames it over the old one, so a load()
 * sees either the old or the new content. Times in the file are shifted by referenceDateOffset:
 * encoding subtracts it and decoding adds it, so both sides must change together. Failures are
 * silent: load() returns none and save() leaves the existing file alone.
 */
#include "FerrickLimits/CodexAppServerSnapshotStore.h"

#include "FerrickCore/AppDataDirectory.h"
#include "FerrickLimits/LimitsFiles.h"
#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ferrick::limits {

namespace {

// Limit for reading, 65536 bytes; a saved file holds just one time and up to two windows.
constexpr qint64 maxStoreBytes = 64 * 1024;

bool decodeWindow(const QJsonObject &parent, const QString &key, std::optional<CodexLimitsWindow> &out)
{
    out.reset();
    std::optional<QJsonObject> object;
    if (!LimitsFiles::optionalObject(parent, key, object))
        return false;
    if (!object)
        return true;
    std::optional<double> used;
    std::optional<qint64> minutes;
    std::optional<double> resets;
    // A window that is present must have all three numbers, otherwise the whole load fails. A
    // window that is missing is accepted above and stays empty.
    if (!LimitsFiles::optionalNumber(*object, QStringLiteral("usedPercent"), used) || !used
        || !LimitsFiles::optionalInteger(*object, QStringLiteral("windowMinutes"), minutes) || !minutes
        || !LimitsFiles::optionalNumber(*object, QStringLiteral("resetsAt"), resets) || !resets)
        return false;
    out = CodexLimitsWindow{*used, *minutes, *resets + CodexAppServerSnapshotStore::referenceDateOffset};
    return true;
}

QJsonObject encodeWindow(const CodexLimitsWindow &window)
{
    return {{QStringLiteral("usedPercent"), window.usedPercent},
            {QStringLiteral("windowMinutes"), window.windowMinutes},
            {QStringLiteral("resetsAt"), window.resetsAt - CodexAppServerSnapshotStore::referenceDateOffset}};
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // write() may take fewer bytes than asked: if 60 of 100 are written, the next call passes
        // the remaining 40 from offset 60.
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal before any byte was written is no failure; the same range is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since the loop would otherwise make no progress.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

CodexAppServerSnapshotStore::CodexAppServerSnapshotStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

std::optional<CodexLimitsSnapshot> CodexAppServerSnapshotStore::load() const
{
    // A link at the path is refused when reading, in line with save(), which does not replace one.
    const auto contents = platform::RegularFile::read(m_filePath, maxStoreBytes, platform::RegularFile::Links::Refuse);
    if (contents.status != platform::RegularFile::Status::Ok)
        return std::nullopt;
    const auto root = LimitsFiles::parseObject(contents.bytes);
    if (!root)
        return std::nullopt;
    std::optional<double> measuredAt;
    // The time is required, because the refresh decision uses it as the time of the last attempt
    // after a restart.
    if (!LimitsFiles::optionalNumber(*root, QStringLiteral("measuredAt"), measuredAt) || !measuredAt)
        return std::nullopt;
    CodexLimitsSnapshot snapshot;
    snapshot.measuredAt = *measuredAt + referenceDateOffset;
    if (!decodeWindow(*root, QStringLiteral("primary"), snapshot.primary)
        || !decodeWindow(*root, QStringLiteral("secondary"), snapshot.secondary))
        return std::nullopt;
    return snapshot;
}

void CodexAppServerSnapshotStore::save(const CodexLimitsSnapshot &snapshot) const
{
    QJsonObject root{{QStringLiteral("measuredAt"), snapshot.measuredAt - referenceDateOffset}};
    // An empty window is left out of the object, which decodeWindow() reads back as empty.
    if (snapshot.primary)
        root.insert(QStringLiteral("primary"), encodeWindow(*snapshot.primary));
    if (snapshot.secondary)
        root.insert(QStringLiteral("secondary"), encodeWindow(*snapshot.secondary));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);

    const QString folder = QFileInfo(m_filePath).absolutePath();
    try {
        core::AppDataDirectory::createPrivateDirectory(folder);
    } catch (const core::AppDataDirectory::CreationError &) {
        return;
    }
    // The data folder's rule: replace only a regular file or nothing, never a link.
    const auto existing = platform::RegularFile::inspect(m_filePath);
    if (existing != platform::RegularFile::Status::Ok && existing != platform::RegularFile::Status::Missing)
        return;
    // The temporary file sits in the target's folder because rename() cannot move a file across
    // file systems. The random name keeps two writers from sharing one file.
    const QString temporary = QDir(folder).filePath(
        QStringLiteral(".codex-limits-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QByteArray temporaryNative = QFile::encodeName(temporary);
    // O_EXCL makes the open fail if the name already exists, and mode 0600 gives access to the
    // owner only.
    const int fd = ::open(temporaryNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // The data is flushed to disk before the rename, so that the final name does not come to
        // point at content still unwritten after a crash.
        const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        // Both results must be good before the old file is replaced. After a successful rename the
        // temporary name is gone and the unlink below finds nothing; after a failure it removes
        // the leftover.
        if (written && closed)
            ::rename(temporaryNative.constData(), QFile::encodeName(m_filePath).constData());
    }
    ::unlink(temporaryNative.constData());
}

namespace CodexAppServerRefreshPolicy {

bool isDue(double now, std::optional<double> lastAttemptAt, std::optional<double> lastInteractionAt, bool lowPower,
           std::optional<double> pausedUntil)
{
    // A pause outranks everything else, even a first attempt. It ends at the exact time: now equal
    // to pausedUntil passes.
    if (pausedUntil && now < *pausedUntil)
        return false;
    if (!lastAttemptAt)
        return true;
    const double sinceAttempt = now - *lastAttemptAt;
    // Without a known interaction the user counts as active right now, which gives the shortest
    // interval unless power is low.
    const double sinceInteraction = now - lastInteractionAt.value_or(now);
    // With the last attempt 150 seconds ago and the last interaction 400 seconds ago, the interval
    // is 300 and nothing is due yet.
    return sinceAttempt >= delay(sinceInteraction, lowPower);
}

double delay(double sinceInteraction, bool lowPower)
{
    // Low power overrides recent interaction and uses the longest interval.
    if (lowPower)
        return 1800;
    // The limits are inclusive: 300 seconds since the interaction still gives 120, while 301 gives
    // 300.
    if (sinceInteraction <= 300)
        return 120;
    if (sinceInteraction <= 3600)
        return 300;
    if (sinceInteraction <= 14400)
        return 900;
    return 1800;
}

} // namespace CodexAppServerRefreshPolicy

} // namespace ferrick::limits
