#include "FerrickApp/shell/ApplicationEntry.h"

#include "Platform/SnapshotWriter.h"
#include "Platform/XdgAutostartEntry.h"
#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFileInfo>

namespace ferrick::app::ApplicationEntry {

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar character : text)
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            return true;
    return false;
}

/// Writes `bytes` to `path` unless a regular file there already holds them;
/// the reason on failure. Anything else at the path (a symbolic link, a named
/// pipe, a larger file) is neither waited on nor written through: the new file
/// is renamed over it.
std::optional<QString> keep(const QString &path, const QByteArray &bytes)
{
    using platform::RegularFile::Links;
    const platform::RegularFile::Contents current = platform::RegularFile::read(path, bytes.size(), Links::Refuse);
    if (current.status == platform::RegularFile::Status::Ok && current.bytes == bytes)
        return std::nullopt;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    using namespace platform::SnapshotWriter;
    QString error;
    if (!replace(path, bytes, {Durability::Flushed, Existing::Replace, 0644}, &error))
        return QStringLiteral("cannot write %1: %2").arg(path, error);
    return std::nullopt;
}

} // namespace

QString desktopId(const QString &bundleIdentifier)
{
    // The identifier comes from the Info.plist: keep it from naming a path.
    if (bundleIdentifier.isEmpty() || bundleIdentifier.contains(QLatin1Char('/'))
        || bundleIdentifier.startsWith(QLatin1Char('.')) || hasControlCharacter(bundleIdentifier))
        return QStringLiteral("app.ferrick.Ondrel");
    return bundleIdentifier;
}

QString text(const QString &programPath, const QString &desktopId)
{
    using platform::XdgAutostartEntry;
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Ondrel\n")
        + QStringLiteral("Icon=") + XdgAutostartEntry::escapeValue(desktopId) + QLatin1Char('\n')
        + QStringLiteral("Exec=") + XdgAutostartEntry::escapeValue(XdgAutostartEntry::quoteExecArgument(programPath))
        + QStringLiteral("\nTerminal=false\nCategories=Utility;\nStartupNotify=false\nX-GNOME-UsesNotifications=true\n");
}

QString entryPath(const QString &dataHome, const QString &desktopId)
{
    return dataHome + QStringLiteral("/applications/") + desktopId + QStringLiteral(".desktop");
}

QString iconPath(const QString &dataHome, const QString &desktopId)
{
    return dataHome + QStringLiteral("/icons/hicolor/256x256/apps/") + desktopId + QStringLiteral(".png");
}

std::optional<QString> install(const QString &dataHome, const QString &desktopId, const QString &programPath,
                               const QByteArray &iconPng)
{
    if (programPath.isEmpty() || hasControlCharacter(programPath))
        return QStringLiteral("the program's path cannot be written into a desktop entry");
    // The icon first: the entry names it.
    if (!iconPng.isEmpty())
        if (std::optional<QString> failure = keep(iconPath(dataHome, desktopId), iconPng))
            return failure;
    return keep(entryPath(dataHome, desktopId), text(programPath, desktopId).toUtf8());
}

} // namespace ferrick::app::ApplicationEntry
