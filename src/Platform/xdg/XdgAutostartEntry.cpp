/*
 * Writes, reads back and deletes one login autostart file. write() checks the values, makes the
 * folder and hands the text from render() to the snapshot writer; read() parses the file into a
 * status and the command. Arguments are encoded in two layers, first quoteExecArgument(), then
 * escapeValue() over the joined line, and read() undoes them in reverse with unescapeValue() and
 * splitExec(). A change to one side of a layer needs the matching change on the other, or a
 * written command no longer reads back the same.
 */
#include "Platform/XdgAutostartEntry.h"

#include "Platform/SnapshotWriter.h"
#include "Platform/XdgPaths.h"
#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ferrick::platform {

namespace {

constexpr qint64 maximumEntryBytes = 64 * 1024;

bool hasControlCharacter(const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            return true;
    }
    return false;
}

QString unescapeValue(const QString &value)
{
    QString plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar character = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (character != QLatin1Char('\\') || i + 1 == value.size()) {
            plain += character;
            continue;
        }
        // Taking two characters at a time keeps an escaped backslash from joining with what
        // follows: two backslashes and an n become one backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': plain += QLatin1Char(' '); break;
        case 'n': plain += QLatin1Char('\n'); break;
        case 't': plain += QLatin1Char('\t'); break;
        case 'r': plain += QLatin1Char('\r'); break;
        case '\\': plain += QLatin1Char('\\'); break;
        default:
            // Unknown escapes keep their backslash, so that splitExec() can still see it.
            plain += character;
            plain += next;
        }
    }
    return plain;
}

// Just the exact lower-case word counts, so "True" or "1" is neither true nor false to read().
bool isTrue(const QString &value)
{
    return value.trimmed() == QStringLiteral("true");
}

bool isFalse(const QString &value)
{
    return value.trimmed() == QStringLiteral("false");
}

} // namespace

XdgAutostartEntry::XdgAutostartEntry(QString folder, QString fileName)
    : m_folder(std::move(folder))
    , m_fileName(std::move(fileName))
{
}

QString XdgAutostartEntry::defaultFolder()
{
    return xdg::configHome() + QStringLiteral("/autostart");
}

QString XdgAutostartEntry::filePath() const
{
    return m_folder + QLatin1Char('/') + m_fileName;
}

QString XdgAutostartEntry::escapeValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar character : value) {
        // write() turns down control characters beforehand, so no escapes for line breaks or tabs
        // are produced here.
        if (character == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else
            escaped += character;
    }
    // read() trims the raw value, which would eat a leading space; written as \s it lasts until
    // unescapeValue().
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString XdgAutostartEntry::quoteExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is written as a pair of quotes; bare, it would vanish between the spaces.
    bool needsQuotes = argument.isEmpty();
    QString quoted;
    for (const QChar character : argument) {
        if (reserved.contains(character))
            needsQuotes = true;
        // The argument a$b becomes "a\$b" with its quotes; escapeValue() later doubles that
        // backslash for the file.
        if (character == QLatin1Char('"') || character == QLatin1Char('`') || character == QLatin1Char('$')
            || character == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // 50% becomes 50%% and stays without quotes, as the percent sign is not in the reserved
        // set.
        if (character == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += character;
    }
    return needsQuotes ? QLatin1Char('"') + quoted + QLatin1Char('"') : quoted;
}

std::optional<QStringList> XdgAutostartEntry::splitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    // Tells an empty argument from none: a pair of quotes sets this while current stays empty, so
    // it yields one empty string, whereas a run of spaces yields nothing.
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar character = exec.at(i);
        // Field codes apply inside quotes too: "%%" is a percent sign, any
        // other "%x" is a field code this class never writes.
        if (character == QLatin1Char('%')) {
            if (i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%')) {
                current += QLatin1Char('%');
                inArgument = true;
                ++i;
                continue;
            }
            // One field code such as %U rejects the whole line, and read() then reports
            // Unreadable.
            return std::nullopt;
        }
        if (quoted) {
            if (character == QLatin1Char('"')) {
                quoted = false;
            } else if (character == QLatin1Char('\\') && i + 1 < exec.size()) {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // close the quoted part.
                current += exec.at(++i);
            } else {
                current += character;
            }
            continue;
        }
        if (character == QLatin1Char(' ') || character == QLatin1Char('\t')) {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (character == QLatin1Char('"')) {
            quoted = true;
        } else {
            current += character;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString XdgAutostartEntry::render(const Contents &contents)
{
    QStringList exec;
    for (const QString &argument : contents.command)
        exec.append(quoteExecArgument(argument));
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\n");
    text += QStringLiteral("Name=") + escapeValue(contents.name) + QLatin1Char('\n');
    if (!contents.comment.isEmpty())
        text += QStringLiteral("Comment=") + escapeValue(contents.comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + escapeValue(exec.join(QLatin1Char(' '))) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
    return text;
}

XdgAutostartEntry::Reading XdgAutostartEntry::read() const
{
    // A named pipe or a device at the path is refused without waiting on it.
    const RegularFile::Contents contents = RegularFile::read(filePath(), maximumEntryBytes);
    if (contents.status == RegularFile::Status::Missing)
        return {Status::Missing, {}};
    if (contents.status != RegularFile::Status::Ok)
        return {Status::Unreadable, {}};
    const QString text = QString::fromUtf8(contents.bytes);

    bool inMainGroup = false;
    std::optional<QString> exec;
    bool disabled = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescapeValue(line.mid(equals + 1).trimmed());
        // A repeated Exec key overrides the earlier one, while disabled goes one way: no later
        // line switches it back.
        if (key == QStringLiteral("Exec"))
            exec = value;
        else if (key == QStringLiteral("Hidden") && isTrue(value))
            disabled = true;
        else if (key == QStringLiteral("X-GNOME-Autostart-enabled") && isFalse(value))
            disabled = true;
    }
    if (!exec)
        return {Status::Unreadable, {}};
    const std::optional<QStringList> command = splitExec(*exec);
    if (!command || command->isEmpty())
        return {Status::Unreadable, {}};
    return {disabled ? Status::Disabled : Status::Enabled, *command};
}

bool XdgAutostartEntry::write(const Contents &contents, QString *error) const
{
    // All values are checked before the disk is touched. A line break in a name would start a new
    // line in the file and could add a key of its own.
    QStringList values = contents.command;
    values << contents.name << contents.comment;
    for (const QString &value : values) {
        if (hasControlCharacter(value)) {
            if (error)
                *error = QStringLiteral("a value of the autostart entry holds a line break or control character");
            return false;
        }
    }
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1").arg(m_folder);
        return false;
    }
    // A link or a pipe at the path is replaced, never written through; without
    // waiting for the disk, as the login switch writes on the main thread.
    using namespace SnapshotWriter;
    return replace(filePath(), render(contents).toUtf8(), {Durability::Replaced, Existing::Replace, 0644}, error);
}

bool XdgAutostartEntry::remove(QString *error) const
{
    QFile file(filePath());
    // exists() follows links and is false for a dangling one, hence the second test; remove() then
    // deletes the link itself. Nothing at the path counts as success.
    if (!file.exists() && !QFileInfo(filePath()).isSymLink())
        return true;
    if (file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace ferrick::platform
