/*
 * Checks that the application folder can be swapped, makes a hidden staging folder beside it and
 * trades old and new in a single rename. The first two steps come before the download, the
 * exchange after unpacking, and removeTree clears what is left. No state is kept between calls.
 * Both folders must lie on one file system, since a rename cannot cross file systems.
 */
#include "FerrickUpdate/engine/UpdateBundleSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

namespace ferrick::update::UpdateBundleSwap {

std::optional<QString> whyNotReplaceable(const QString &bundlePath)
{
    if (bundlePath.isEmpty())
        return QStringLiteral("Ondrel does not know where it is installed.");
    // lstat looks at the path itself, so a link to a folder fails S_ISDIR and is refused.
    struct stat status {};
    if (::lstat(QFile::encodeName(bundlePath).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return QStringLiteral("Ondrel's folder %1 is missing or is a link.").arg(bundlePath);
    const QString parent = QFileInfo(bundlePath).absolutePath();
    // The exchange writes the parent folder's entries; removing the old copy
    // needs the folder itself writable.
    if (::faccessat(AT_FDCWD, QFile::encodeName(parent).constData(), W_OK | X_OK, AT_EACCESS) != 0
        || ::faccessat(AT_FDCWD, QFile::encodeName(bundlePath).constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("Ondrel cannot be updated because you cannot write to %1. Ask the person who "
                              "installed it to update it, or move Ondrel to a folder of your own.")
            .arg(parent);
    return std::nullopt;
}

QString makeStagingFolder(const QString &bundlePath)
{
    const QFileInfo info(bundlePath);
    // mkdtemp overwrites the X's in place, so it needs a writable buffer. For /opt/Ondrel.app the
    // pattern is /opt/.Ondrel.app.update-XXXXXX.
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".update-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return {};
    return QFile::decodeName(pattern);
}

Result exchange(const QString &newBundlePath, const QString &bundlePath)
{
    const QByteArray from = QFile::encodeName(newBundlePath);
    const QByteArray to = QFile::encodeName(bundlePath);
    struct stat fresh {};
    if (::lstat(from.constData(), &fresh) != 0 || !S_ISDIR(fresh.st_mode))
        return {false, QStringLiteral("The unpacked update is missing.")};
    // Folders drawn from mkdtemp are 0700; the application folder is read by all.
    ::chmod(from.constData(), 0755);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0)
        return {false, QStringLiteral("Ondrel's folder could not be replaced (%1).")
                           .arg(QString::fromLocal8Bit(strerror(errno)))};
    // newBundlePath now holds the old version. If removing it fails the result is still ok,
    // because the update is already in place.
    removeTree(newBundlePath);
    return {true, {}};
}

// The path must not be empty: QDir takes an empty path for the current folder. The second call is
// for a path that is a plain file; after a removed folder it finds nothing.
void removeTree(const QString &path)
{
    // QDir::removeRecursively does not follow links to folders: it removes the link.
    QDir(path).removeRecursively();
    QFile::remove(path);
}

} // namespace ferrick::update::UpdateBundleSwap
