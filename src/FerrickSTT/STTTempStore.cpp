/*
 * Builds unique names for the WAV pieces and error logs of recogniser runs and deletes old ones
 * left in a folder. The sweep recognises files purely by the prefixes and suffixes the two naming
 * functions use, so names and patterns have to change together.
 */
#include "FerrickSTT/STTTempStore.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::stt {

namespace {

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

namespace STTTempStore {

QString newPieceURL(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("ferrick-stt-") + upperUuid() + QStringLiteral(".wav"));
}

QString newStderrURL(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("ferrick-stt-whisper-stderr-") + upperUuid() + QStringLiteral(".log"));
}

void sweepStale(const QString &folder, double olderThanSeconds, double now)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const double cutoff = now - olderThanSeconds;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // The piece prefix also begins every log name, so the suffix is what tells the two apart.
        const bool piece = name.startsWith(QLatin1String("ferrick-stt-")) && name.endsWith(QLatin1String(".wav"));
        const bool log = name.startsWith(QLatin1String("ferrick-stt-whisper-stderr-"))
            && name.endsWith(QLatin1String(".log"));
        if (!piece && !log)
            continue;
        struct stat info {};
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        // lstat and unlink act on a symbolic link itself, so its target is neither dated nor
        // deleted.
        if (::lstat(path.constData(), &info) != 0)
            continue;
        const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
        if (modified < cutoff)
            ::unlink(path.constData());
    }
}

} // namespace STTTempStore

} // namespace ferrick::stt
