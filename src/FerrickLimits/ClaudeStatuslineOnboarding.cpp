/*
 * Makes the bash script that stores a status line payload in a file and passes it on to an earlier
 * command, and the JSON that points the settings at this script. Paths go through doubleQuoted
 * before they enter shell text, and its refusal of line breaks reaches the callers as an empty
 * optional. installWrapperScript ties the parts together: it works out which command to forward
 * to, from its argument or from the script already on disk, and then replaces the script as a
 * whole.
 */
#include "FerrickLimits/ClaudeStatuslineOnboarding.h"

#include "FerrickCore/AppDataDirectory.h"
#include "Platform/posix/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

namespace ferrick::limits::ClaudeStatuslineOnboarding {

namespace {

constexpr qint64 maxSettingsBytes = 4 * 1024 * 1024;
constexpr qint64 maxScriptBytes = 256 * 1024;
// Shared by wrapperScript, which writes it, and forwardedCommand, which finds the old command by
// it. If this text changes, scripts already on disk no longer match, and the command they forward
// to can be lost at the next install.
const QString forwardPrefix = QStringLiteral("printf '%s' \"$payload\" | ");

/// `text` for use between double quotes in bash: the four characters that keep
/// a meaning there are escaped. None when it holds a line break, which would
/// end the script's line.
std::optional<QString> doubleQuoted(const QString &text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return std::nullopt;
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        // For example a$b becomes a\$b, so bash does not expand it.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            result += QLatin1Char('\\');
        result += c;
    }
    return result;
}

} // namespace

std::optional<QString> wrapperScript(const std::optional<QString> &existingCommand, const QString &outputFile)
{
    const auto output = doubleQuoted(outputFile);
    if (!output)
        return std::nullopt;
    // A missing or empty command becomes "true", which does nothing. An empty one placed after the
    // prefix would leave a pipe with no right side, which bash rejects as a syntax error.
    const QString forward = existingCommand && !existingCommand->isEmpty()
                                ? forwardPrefix + *existingCommand
                                : QStringLiteral("true");
    // The payload is saved before it is forwarded. It goes to a temporary file first and mv puts
    // it in place, so a reader does not meet a half-written file; $$ is the shell's process id and
    // keeps runs at the same time apart. The closing exit 0 hides a failure of the forwarded
    // command.
    QStringList lines{
        QStringLiteral("#!/bin/bash"),
        QStringLiteral("# Written by Ondrel for the Claude Code statusline hook (OD-1215). Deleting Ondrel must"),
        QStringLiteral("# not break this \u2014 on any internal error this still exits 0 and still forwards whatever"),
        QStringLiteral("# the previous statusline command would have printed."),
        QStringLiteral("set -o pipefail"),
        QStringLiteral("payload=\"$(cat)\""),
        QStringLiteral("mkdir -p \"$(dirname \"%1\")\" 2>/dev/null").arg(*output),
        QStringLiteral("tmp=\"%1.tmp.$$\"").arg(*output),
        QStringLiteral("printf '%s' \"$payload\" > \"$tmp\" 2>/dev/null && mv \"$tmp\" \"%1\" 2>/dev/null").arg(*output),
        QStringLiteral("chmod 600 \"%1\" 2>/dev/null").arg(*output),
        forward,
        QStringLiteral("exit 0"),
    };
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> hookCommand(const QString &scriptPath)
{
    const auto quoted = doubleQuoted(scriptPath);
    if (!quoted)
        return std::nullopt;
    return QStringLiteral("bash \"%1\"").arg(*quoted);
}

std::optional<QString> settingsFragment(const QString &scriptPath)
{
    const auto command = hookCommand(scriptPath);
    if (!command)
        return std::nullopt;
    // The command has double quotes of its own, which JSON escapes once more: bash "/d/h.sh"
    // stands in the snippet as "bash \"/d/h.sh\"".
    const QJsonObject statusLine{{QStringLiteral("command"), *command}, {QStringLiteral("type"), QStringLiteral("command")}};
    const QJsonObject root{{QStringLiteral("statusLine"), statusLine}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

std::optional<QString> currentStatusLineCommand(const QString &claudeSettingsPath)
{
    const auto contents = platform::RegularFile::read(claudeSettingsPath, maxSettingsBytes);
    if (contents.status != platform::RegularFile::Status::Ok)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue statusLine = document.object().value(QStringLiteral("statusLine"));
    if (!statusLine.isObject())
        return std::nullopt;
    const QJsonValue command = statusLine.toObject().value(QStringLiteral("command"));
    if (!command.isString())
        return std::nullopt;
    return command.toString();
}

bool runsHookScript(const QString &command, const QString &scriptPath)
{
    QStringList forms{scriptPath};
    if (const auto quoted = doubleQuoted(scriptPath))
        forms << *quoted;
    const QString home = QDir::homePath();
    // The added slash keeps the home /home/ann from matching /home/anna/h.sh. The rest keeps its
    // leading slash, so /home/ann/d/h.sh also gives ~/d/h.sh.
    if (!home.isEmpty() && scriptPath.startsWith(home + QLatin1Char('/'))) {
        const QString rest = scriptPath.mid(home.size());
        forms << QStringLiteral("~") + rest << QStringLiteral("$HOME") + rest << QStringLiteral("${HOME}") + rest;
    }
    for (const QString &form : forms) {
        // A mention of the path anywhere in the command is enough, even as an argument. A false
        // match costs a forward, while a missed one could make the script run itself.
        if (command.contains(form))
            return true;
    }
    return false;
}

namespace {

/// The command an installed script forwards the payload to, if any.
std::optional<QString> forwardedCommand(const QString &scriptPath)
{
    const auto contents = platform::RegularFile::read(scriptPath, maxScriptBytes);
    if (contents.status != platform::RegularFile::Status::Ok)
        return std::nullopt;
    for (const QString &line : QString::fromUtf8(contents.bytes).split(QLatin1Char('\n'))) {
        if (line.startsWith(forwardPrefix))
            return line.mid(forwardPrefix.size());
    }
    return std::nullopt;
}

} // namespace

bool installWrapperScript(const QString &scriptPath, const std::optional<QString> &existingCommand,
                          const QString &outputFile)
{
    // Once the snippet is in place the current command is the hook itself;
    // forwarding to it would make the script call itself without end. The
    // command the script forwarded to before stays, unless it too runs the
    // hook; else nothing is forwarded.
    if (!hookCommand(scriptPath))
        return false;
    std::optional<QString> forward = existingCommand;
    if (forward && runsHookScript(*forward, scriptPath)) {
        // With the snippet installed, existingCommand is for example bash "/d/h.sh"; if the script
        // on disk forwards to foo, foo is carried over. This must be read before the file is
        // replaced below.
        forward = forwardedCommand(scriptPath);
        if (forward && runsHookScript(*forward, scriptPath))
            forward.reset();
    }
    const auto script = wrapperScript(forward, outputFile);
    if (!script)
        return false;
    try {
        core::AppDataDirectory::createPrivateDirectory(QFileInfo(scriptPath).absolutePath());
    } catch (const core::AppDataDirectory::CreationError &) {
        return false;
    }
    // The data folder holds only regular files: never write through a link.
    const auto existing = platform::RegularFile::inspect(scriptPath);
    if (existing != platform::RegularFile::Status::Ok && existing != platform::RegularFile::Status::Missing)
        return false;
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    ::fchmod(file.handle(), 0700);
    file.write(script->toUtf8());
    // QSaveFile writes to a temporary file and renames it on commit. A failed write makes commit
    // fail too, so the write above needs no check of its own and the old script stays in place.
    if (!file.commit())
        return false;
    return ::chmod(QFile::encodeName(scriptPath).constData(), 0700) == 0;
}

} // namespace ferrick::limits::ClaudeStatuslineOnboarding
