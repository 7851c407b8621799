#include "FerrickCore/LaunchGuardFiles.h"

#include <QDir>
#include <QFile>

namespace ferrick::core {

namespace {

/// The file's text, or nothing when it cannot be opened. A file larger than
/// `limit` is read from its end, without the cut-off first line.
std::optional<QString> readTail(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool cut = false;
    if (file.size() > limit) {
        if (!file.seek(file.size() - limit))
            return std::nullopt;
        cut = true;
    }
    QByteArray bytes = file.read(limit);
    if (cut) {
        const qsizetype newline = bytes.indexOf('\n');
        bytes = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }
    return QString::fromUtf8(bytes);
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
    const auto text = readTail(runsPath(), maximumReadBytes);
    if (!text)
        return runs;
    for (QStringView line : QStringView(*text).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (auto run = LaunchRun::parse(line))
            runs.append(*run);
    return runs;
}

std::optional<LastExit> LaunchGuardFiles::readLastExit() const
{
    // The record is six short lines; anything much longer is not one.
    QFile file(lastExitPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maximumReadBytes + 1);
    if (bytes.size() > maximumReadBytes)
        return std::nullopt;
    return LastExit::parse(QString::fromUtf8(bytes));
}

} // namespace ferrick::core
