/*
 * Keeps a database readable by its owner alone. prepare() builds the folder and answers the file's
 * path; restrictFiles() narrows the files' modes and needs them to exist already.
 */
#include "Platform/database/PrivateDatabaseFile.h"

#include "Platform/database/DatabaseError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace ferrick::platform::PrivateDatabaseFile {

namespace {

constexpr mode_t folderMode = S_IRWXU;         // 0700
constexpr mode_t fileMode = S_IRUSR | S_IWUSR; // 0600

// The reason in the message comes from errno, so it must still hold the failure when this is
// called.
[[noreturn]] void throwFileSystemError(const QString &what, const QString &path)
{
    throw DatabaseError(SQLITE_CANTOPEN, SQLITE_CANTOPEN,
                        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
}

// mkdir -p where every folder it creates is 0700 from the start.
void createPrivateDirectory(const QString &directory)
{
    const QString absolute = QDir::cleanPath(QFileInfo(directory).absoluteFilePath());
    QStringList missing;
    QString current = absolute;
    // Walks up to the nearest existing folder. With /a present, /a/b/c gives /a/b, then /a/b/c:
    // parents come first, as mkdir needs.
    while (!QFileInfo::exists(current) && current != QStringLiteral("/")) {
        missing.prepend(current);
        current = QFileInfo(current).absolutePath();
    }
    for (const auto &folder : missing) {
        // EEXIST is no failure, since another process may have made the folder meanwhile; the
        // isDir() check below catches a plain file of that name.
        if (::mkdir(QFile::encodeName(folder).constData(), folderMode) != 0 && errno != EEXIST)
            throwFileSystemError(QStringLiteral("cannot create folder"), folder);
    }
    if (!QFileInfo(absolute).isDir()) {
        errno = ENOTDIR;
        throwFileSystemError(QStringLiteral("cannot create folder"), absolute);
    }
}

} // namespace

QString prepare(const QString &directory, const QString &fileName)
{
    createPrivateDirectory(directory);
    // A folder that existed before keeps its old mode until this call.
    if (::chmod(QFile::encodeName(directory).constData(), folderMode) != 0)
        throwFileSystemError(QStringLiteral("cannot set the mode of"), directory);
    return QDir(directory).filePath(fileName);
}

void restrictFiles(const QString &path)
{
    for (const auto &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QByteArray file = QFile::encodeName(path + suffix);
        struct stat st {};
        // lstat does not follow a symbolic link, so a link's target keeps its mode. A companion
        // that does not exist is skipped.
        if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::chmod(file.constData(), fileMode);
    }
}

} // namespace ferrick::platform::PrivateDatabaseFile
