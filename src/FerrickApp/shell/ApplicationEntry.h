#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ferrick::app {

/// Ondrel's own desktop entry, "<desktop id>.desktop" in the applications
/// folder ($XDG_DATA_HOME/applications), and its icon in the user's hicolor
/// theme. The desktop lists Ondrel through it, and GNOME shows Ondrel's
/// notification switch for it and ties the notifications that name it (their
/// "desktop-entry" hint) to that switch. Written at every launch where the
/// text differs, so Exec follows the program wherever it now runs from.
namespace ApplicationEntry {

/// The desktop id for a bundle identifier: the identifier, or
/// "app.ferrick.Ondrel" when it is empty or could name a path.
QString desktopId(const QString &bundleIdentifier);

/// The entry's text for the program at `programPath` (quoted as the
/// desktop-entry rules demand) with the icon named `desktopId`.
QString text(const QString &programPath, const QString &desktopId);

/// Where install() writes the entry and the icon under `dataHome`.
QString entryPath(const QString &dataHome, const QString &desktopId);
QString iconPath(const QString &dataHome, const QString &desktopId);

/// Writes the entry (and `iconPng` as the icon, when given) under `dataHome`
/// unless regular files there already hold the same bytes, each through a
/// temporary file renamed over what was there: a symbolic link or a named pipe
/// at either path is replaced, never written through or waited on. The reason
/// when something could not be written, or when the program's path holds a
/// line break or a control character (which an entry cannot carry); nothing
/// then. Waits for the disk: not for the main thread.
std::optional<QString> install(const QString &dataHome, const QString &desktopId, const QString &programPath,
                               const QByteArray &iconPng = {});

} // namespace ApplicationEntry

} // namespace ferrick::app
