#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::platform {

/// One XDG autostart entry: a desktop-entry file in the autostart folder
/// ($XDG_CONFIG_HOME/autostart) that the session starts at login.
class XdgAutostartEntry
{
public:
    /// What the entry says.
    struct Contents {
        QString name;
        QString comment;
        /// The program and its arguments, quoted as the desktop-entry rules
        /// demand when written, so any path survives unchanged.
        QStringList command;
        friend bool operator==(const Contents &, const Contents &) = default;
    };

    enum class Status {
        Missing,   ///< no file
        Enabled,   ///< the session starts it
        Disabled,  ///< present, but "Hidden=true" or "X-GNOME-Autostart-enabled=false"
        Unreadable ///< present, but not a regular file (a pipe is never waited on), over 64 KiB,
                   ///< unreadable, or without a usable Exec line
    };

    struct Reading {
        Status status = Status::Missing;
        /// The command of an Enabled or Disabled entry.
        QStringList command;
        friend bool operator==(const Reading &, const Reading &) = default;
    };

    /// The entry "<fileName>" (e.g. "app.ferrick.Ondrel.desktop") in `folder`.
    XdgAutostartEntry(QString folder, QString fileName);

    /// $XDG_CONFIG_HOME/autostart (~/.config/autostart by default).
    static QString defaultFolder();

    QString folder() const { return m_folder; }
    QString filePath() const;

    Reading read() const;

    /// Writes the entry, replacing any previous one atomically (the folder is
    /// created when missing): whatever lies at the path, a symbolic link or a
    /// pipe included, is replaced, never written through. False with `error`
    /// set when it cannot be written,
    /// or when a value holds a line break or a control character (which the
    /// format cannot carry).
    bool write(const Contents &contents, QString *error = nullptr) const;

    /// Removes the entry. A missing file is success.
    bool remove(QString *error = nullptr) const;

    /// The file text for `contents` (no validation).
    static QString render(const Contents &contents);
    /// A string value as the file carries it: each `\` doubled, a leading
    /// space written "\s".
    static QString escapeValue(const QString &value);
    /// One argument of an Exec line: quoted when needed, with `"`, `` ` ``, `$`
    /// and `\` escaped inside the quotes and `%` doubled (no field codes).
    static QString quoteExecArgument(const QString &argument);
    /// The arguments of an Exec value (string escapes already undone), or
    /// nothing for an unterminated quote or a field code.
    static std::optional<QStringList> splitExec(const QString &exec);

private:
    QString m_folder;
    QString m_fileName;
};

} // namespace ferrick::platform
