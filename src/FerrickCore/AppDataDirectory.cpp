/*
 * Decides where the application keeps its data and creates that folder. An override from the
 * environment comes first, then a stored one whose owning process is alive, then a folder under
 * the user's data home. base() runs the whole sequence: it snapshots the environment, resolves the
 * path, creates it and returns it.
 */
#include "FerrickCore/AppDataDirectory.h"

#include "Platform/DefaultsStore.h"
#include "Platform/XdgPaths.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <sys/types.h>

namespace ferrick::core::AppDataDirectory {

namespace {

bool isAbsoluteOverride(const QString &path)
{
    // Relative paths are refused, as their meaning would depend on the working directory.
    return !path.isEmpty() && path.startsWith(QLatin1Char('/'));
}

} // namespace

std::optional<QString> ownedOverride(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                                     const QString &environmentKey, const QString &defaultsKey,
                                     const QString &ownerPIDKey, const platform::ProcessAliveTest &isProcessAlive)
{
    const QString fromEnvironment = environment.value(environmentKey);
    if (isAbsoluteOverride(fromEnvironment))
        return fromEnvironment;

    // A stored path outlives the process that set it, so it counts only while that owner runs. A
    // missing owner id reads as 0 and is rejected, and so is an empty liveness test.
    if (const auto stored = defaults.stringValue(defaultsKey); stored && isAbsoluteOverride(*stored)) {
        const qint64 owner = defaults.integerValue(ownerPIDKey).value_or(0);
        // An id beyond the 32-bit range names no process: treated as not alive.
        if (owner > 0 && owner <= std::numeric_limits<qint32>::max() && isProcessAlive && isProcessAlive(owner))
            return *stored;
    }
    return std::nullopt;
}

QString resolve(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                const platform::ProcessAliveTest &isProcessAlive, const std::optional<QString> &applicationSupport)
{
    // An override is used as it stands, without adding the folder name.
    if (auto chosen = ownedOverride(environment, defaults, environmentKey, defaultsKey, defaultsOwnerPIDKey, isProcessAlive))
        return *chosen;
    const QString support = applicationSupport.value_or(platform::xdg::dataHome());
    return QDir(support).filePath(folderName);
}

QMap<QString, QString> processEnvironment()
{
    QMap<QString, QString> result;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        result.insert(key, env.value(key));
    return result;
}

QString base(const platform::DefaultsStore &defaults)
{
    const QString path = resolve(processEnvironment(), defaults);
    // A CreationError passes to the caller, so a returned path has been created or already existed
    // as a directory.
    createPrivateDirectory(path);
    return path;
}

void createPrivateDirectory(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Walk from the root so that each folder created here gets 0700 itself
    // (QDir::mkpath would give the parents the umask's mode).
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        // Creating first and examining the failure afterwards also copes with another process
        // making the folder at the same moment. Folders that already exist keep their mode.
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        // Saved at once, because the stat call below can overwrite errno.
        const int error = errno;
        struct stat info {};
        // stat follows symbolic links, so a link to a directory is accepted.
        if (error == EEXIST && ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // EEXIST here means something other than a usable directory holds the name, so it is
        // reported as "not a directory". Parents already created stay in place.
        throw CreationError(QStringLiteral("cannot create the data folder %1: %2")
                                .arg(current, QString::fromLocal8Bit(std::strerror(error == EEXIST ? ENOTDIR : error)))
                                .toStdString());
    }
}

} // namespace ferrick::core::AppDataDirectory
