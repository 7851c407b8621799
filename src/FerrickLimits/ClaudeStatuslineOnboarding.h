#pragma once

#include <QString>

#include <optional>

namespace ferrick::limits {

/// The statusline hook: a bash script that saves each payload Claude Code hands
/// its status line to Ondrel's file and forwards the payload to the status line
/// command the user had before, and the settings snippet that points Claude
/// Code at the script.
namespace ClaudeStatuslineOnboarding {

/// The script text (twelve lines, no line feed after the last). `outputFile`
/// stands between double quotes with \, ", $ and ` escaped, so it is always
/// taken literally; a path holding a line break is refused (none). The previous
/// command is shell text chosen by the user and is inserted as it stands.
std::optional<QString> wrapperScript(const std::optional<QString> &existingCommand, const QString &outputFile);

/// The "command" member of the snippet: bash and the script path in double
/// quotes, escaped as in wrapperScript; none for a path with a line break.
std::optional<QString> hookCommand(const QString &scriptPath);

/// The snippet for ".claude/settings.json" (pretty-printed JSON, keys sorted);
/// none for a path with a line break.
std::optional<QString> settingsFragment(const QString &scriptPath);

/// The user's current status line command: the string "command" of the object
/// "statusLine" of the settings file's top-level object. None when the file is
/// missing, not a regular file, too large, not such an object, or the members
/// are missing or of another type. The command may hold secrets: it is never
/// logged.
std::optional<QString> currentStatusLineCommand(const QString &claudeSettingsPath);

/// Whether `command` runs the hook script at `scriptPath`: it names the path
/// as it stands, escaped for double quotes, or under "~", "$HOME" or "${HOME}".
bool runsHookScript(const QString &command, const QString &scriptPath);

/// Writes the script for `existingCommand` and `outputFile` to `scriptPath`:
/// creates the folder (0700), writes a temporary file and renames it over the
/// script, mode 0700. A command that runs the hook script itself (the snippet
/// is installed) is never forwarded, since the script would hand the payload
/// to itself without end: the command the installed script forwarded to is
/// kept instead, unless it too runs the hook, else nothing is forwarded.
/// Returns false when nothing could be written, or the script or output path
/// holds a line break.
bool installWrapperScript(const QString &scriptPath, const std::optional<QString> &existingCommand,
                          const QString &outputFile);

} // namespace ClaudeStatuslineOnboarding

} // namespace ferrick::limits
