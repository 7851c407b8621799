#include "FerrickCore/LaunchGuardFiles.h"

#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::core {

namespace {

/// The file's text, or nothing when it cannot be opened or is not a regular
/// file (a named pipe there must not block the launch). A file larger than
/// `limit` is read from its end, without the cut-off first line.
std::optional<QByteArray> readTail(const QString &path, qint64 limit)
{
    platform::RegularFile::Opened opened = platform::RegularFile::open(path);
    if (opened.status != platform::RegularFile::Status::Ok)
        return std::nullopt;
    const bool cut = opened.info.st_size > limit;
    if (cut && ::lseek(opened.fd.get(), opened.info.st_size - limit, SEEK_SET) < 0)
        return std::nullopt;
    // The file may grow between fstat and read; the limit still holds.
    platform::RegularFile::Contents contents = platform::RegularFile::readAll(opened, limit);
    if (contents.status != platform::RegularFile::Status::Ok)
        return std::nullopt;
    QByteArray bytes = std::move(contents.bytes);
    if (cut) {
        const qsizetype newline = bytes.indexOf('\n');
        bytes = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }
    return bytes;
}

} // namespace

LaunchGuardFiles LaunchGuardFiles::inDataDirectory(const QString &dataDirectory)
{
    return {QDir(dataDirectory).filePath(QStringLiteral("launch-guard"))};
}

QString LaunchGuardFiles::runsPath() const
{
    return QDir(directory).filePath(QStringLiteral("runs"));
}

QString LaunchGuardFiles::lastExitPath() const
{
    return QDir(directory).filePath(QStringLiteral("last-exit"));
}

QList<LaunchRun> LaunchGuardFiles::readRuns() const
{
    QList<LaunchRun> runs;
    std::optional<QByteArray> bytes = readTail(runsPath(), maximumReadBytes);
    if (!bytes)
        return runs;
    // Every record ends in a line feed; text after the last one is a torn
    // write (or one still under way), never a whole record.
    bytes->truncate(bytes->lastIndexOf('\n') + 1);
    const QString text = QString::fromUtf8(*bytes);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (auto run = LaunchRun::parse(line))
            runs.append(*run);
    return runs;
}

std::optional<QString> LaunchGuardFiles::problem() const
{
    struct stat info {};
    if (::stat(QFile::encodeName(directory).constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(directory);
    for (const QString &path : {runsPath(), lastExitPath()}) {
        if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return QStringLiteral("%1 is not a regular file").arg(path);
    }
    return std::nullopt;
}

std::optional<LastExit> LaunchGuardFiles::readLastExit() const
{
    // The record is six short lines; anything much longer is not one.
    const platform::RegularFile::Contents contents = platform::RegularFile::read(lastExitPath(), maximumReadBytes);
    if (contents.status != platform::RegularFile::Status::Ok)
        return std::nullopt;
    return LastExit::parse(QString::fromUtf8(contents.bytes));
}

} // namespace ferrick::core
