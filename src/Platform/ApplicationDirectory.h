#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::platform {

/// An application as the clipboard names it: its desktop-entry id (the
/// bundle identifier's stand-in, e.g. "org.gnome.TextEditor") and its name.
struct ApplicationIdentity {
    QString bundleID;
    QString name;
    friend bool operator==(const ApplicationIdentity &, const ApplicationIdentity &) = default;
};

/// Resolves processes and application ids through the installed desktop
/// entries. One resolver serves the front-application tracking, the clipboard
/// owner's identification, the ignore list and the application catalogue, so
/// all of them name an application the same way.
class ApplicationDirectory
{
public:
    virtual ~ApplicationDirectory() = default;
    ApplicationDirectory(const ApplicationDirectory &) = delete;
    ApplicationDirectory &operator=(const ApplicationDirectory &) = delete;

    /// The application of a running process; none when the process is gone or
    /// has no executable. Safe from any thread.
    virtual std::optional<ApplicationIdentity> identify(qint64 pid) = 0;

    /// The names a running process goes by, whatever application it belongs
    /// to: its command's file name (argv[0]), then its executable's when that
    /// differs; empty when the process is gone. Safe from any thread.
    virtual QStringList programNames(qint64 pid) = 0;

    /// The installed application's raw names for an id: the entry's Name, its
    /// GenericName, and the entry's file name; none when no entry has that id.
    struct EntryNames {
        std::optional<QString> displayName;
        std::optional<QString> genericName;
        std::optional<QString> fileName;
        /// The entry's Icon value (a theme icon name or an absolute path).
        std::optional<QString> icon;
        /// The entry's Categories value ("Game;ArcadeGame;").
        std::optional<QString> categories;
    };
    virtual std::optional<EntryNames> entryNames(const QString &bundleID) = 0;

protected:
    ApplicationDirectory() = default;
};

} // namespace ferrick::platform
