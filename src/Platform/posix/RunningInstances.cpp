#include "Platform/RunningInstances.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::platform::RunningInstances {

namespace {

/// The target of /proc/<pid>/exe, without the " (deleted)" the kernel appends
/// when the file was replaced or removed; empty when it cannot be read (another
/// user's process, or one that has ended).
QString executableOf(const QString &processDirectory)
{
    const QByteArray link = QFile::encodeName(processDirectory + QStringLiteral("/exe"));
    char target[PATH_MAX];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    QString path = QFile::decodeName(QByteArray(target, int(length)));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

} // namespace

QList<pid_t> of(const QString &executablePath)
{
    QList<pid_t> found;
    const QString wanted = QFileInfo(executablePath).canonicalFilePath();
    if (wanted.isEmpty())
        return found;
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qlonglong pid = entry.toLongLong(&isNumber);
        if (!isNumber || pid <= 0 || pid == self || pid > INT_MAX)
            continue;
        const QString directory = QStringLiteral("/proc/") + entry;
        struct stat status {};
        if (::stat(QFile::encodeName(directory).constData(), &status) != 0 || status.st_uid != user)
            continue;
        if (executableOf(directory) == wanted)
            found.append(pid_t(pid));
    }
    return found;
}

} // namespace ferrick::platform::RunningInstances
