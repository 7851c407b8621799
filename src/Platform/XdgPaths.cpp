/*
 * Finds the user's base folders by reading the environment afresh on each call, so a changed
 * variable counts from the next lookup. The config, data and cache lookups share one path: an
 * absolute variable wins, and otherwise the name is joined to homeDir(). The runtime lookup has
 * its own fallback, which works on the disk and may therefore fail.
 */
#include "Platform/XdgPaths.h"

#include "Platform/Logger.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ferrick::platform::xdg {

namespace {

const Logger &logger()
{
    static const Logger instance(QStringLiteral("app.ferrick"), QStringLiteral("platform.xdg"));
    return instance;
}

/// The variable's value when it is an absolute path, else empty.
QString absoluteFromEnvironment(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty() || !QDir::isAbsolutePath(value))
        return {};
    return QDir::cleanPath(value);
}

QString underHome(const char *relative)
{
    // With a home of "/" the join gives "//.config", which cleanPath() reduces to "/.config".
    return QDir::cleanPath(homeDir() + QLatin1Char('/') + QLatin1String(relative));
}

QString privateRuntimeFallback()
{
    const uid_t uid = ::getuid();
    const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/ondrel-runtime-%1").arg(uid));
    const QByteArray native = QFile::encodeName(path);
    // EEXIST passes because the folder may remain from an earlier run; the check below decides
    // whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        logger().error(QStringLiteral("Cannot create the runtime folder %1: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    // A folder just made is checked like one that was found. Mode 0750 & 077 leaves 050 and is
    // refused; 0700 leaves 0.
    struct stat info {};
    // lstat: a symbolic link planted at the path is refused, not followed.
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != uid
        || (info.st_mode & 077) != 0) {
        logger().error(QStringLiteral("Refusing the runtime folder %1: not a private folder of this user").arg(path));
        return {};
    }
    return path;
}

} // namespace

QString homeDir()
{
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    // getpwuid() returns storage that a later call may overwrite, so the path is copied out at
    // once.
    if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return QDir::cleanPath(QFile::decodeName(entry->pw_dir));
    return QDir::rootPath();
}

QString configHome()
{
    const QString value = absoluteFromEnvironment("XDG_CONFIG_HOME");
    return value.isEmpty() ? underHome(".config") : value;
}

QString dataHome()
{
    const QString value = absoluteFromEnvironment("XDG_DATA_HOME");
    return value.isEmpty() ? underHome(".local/share") : value;
}

QString cacheHome()
{
    const QString value = absoluteFromEnvironment("XDG_CACHE_HOME");
    return value.isEmpty() ? underHome(".cache") : value;
}

QString runtimeDir()
{
    const QString value = absoluteFromEnvironment("XDG_RUNTIME_DIR");
    return value.isEmpty() ? privateRuntimeFallback() : value;
}

} // namespace ferrick::platform::xdg
