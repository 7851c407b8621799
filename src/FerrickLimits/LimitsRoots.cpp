/*
 * Joins base folders given by the caller with fixed relative names to form the paths used for
 * usage limits. The files in the data folder all go through `limitsFolder`, so they move together
 * if it changes. Only the Claude projects root consults an override here.
 */
#include "FerrickLimits/LimitsRoots.h"

#include "FerrickCore/AppDataDirectory.h"

#include <QDir>

namespace ferrick::limits::LimitsRoots {

// The owner's key is derived from `defaultsKey`, for example "ONDRELLimitsClaudeRootOwnerPID", so
// whoever stores an override must write its process id under that exact name.
std::optional<QString> rootOverride(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                                    const QString &environmentKey, const QString &defaultsKey,
                                    const platform::ProcessAliveTest &isProcessAlive)
{
    return core::AppDataDirectory::ownedOverride(environment, defaults, environmentKey, defaultsKey,
                                                 defaultsKey + QStringLiteral("OwnerPID"), isProcessAlive);
}

QString claudeProjectsRoot(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                           const QString &home, const platform::ProcessAliveTest &isProcessAlive)
{
    // An override replaces the whole path with nothing appended, so it must name the projects
    // folder itself, not the home folder.
    return rootOverride(environment, defaults, claudeRootEnvironmentKey, claudeRootDefaultsKey, isProcessAlive)
        .value_or(QDir(home).filePath(QStringLiteral(".claude/projects")));
}

QString claudeSettingsFile(const QString &home)
{
    return QDir(home).filePath(QStringLiteral(".claude/settings.json"));
}

QString limitsFolder(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("limits"));
}

QString statuslineFile(const QString &dataDirectory)
{
    return QDir(limitsFolder(dataDirectory)).filePath(QStringLiteral("claude-statusline.json"));
}

QString statuslineHookScript(const QString &dataDirectory)
{
    return QDir(limitsFolder(dataDirectory)).filePath(QStringLiteral("statusline-hook.sh"));
}

QString codexSnapshotFile(const QString &dataDirectory)
{
    return QDir(limitsFolder(dataDirectory)).filePath(QStringLiteral("codex-app-server.json"));
}

QStringList claudePlanUsageFiles(const QString &configHome, const QString &dataHome)
{
    const QString file = QStringLiteral("Claude/plan-usage-history.json");
    // Both candidates are listed without checking that they exist; the caller does the looking.
    return {QDir(configHome).filePath(file), QDir(dataHome).filePath(file)};
}

} // namespace ferrick::limits::LimitsRoots
