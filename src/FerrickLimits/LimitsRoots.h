#pragma once

#include "Platform/ProcessLiveness.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace ferrick::platform {
class DefaultsStore;
}

namespace ferrick::limits {

/// Where the readers look, and the overrides tests and tools set.
namespace LimitsRoots {

inline const QString claudeRootEnvironmentKey = QStringLiteral("ONDREL_LIMITS_CLAUDE_ROOT");
inline const QString claudeRootDefaultsKey = QStringLiteral("ONDRELLimitsClaudeRoot");
inline const QString codexRootEnvironmentKey = QStringLiteral("ONDREL_LIMITS_CODEX_ROOT");
inline const QString codexRootDefaultsKey = QStringLiteral("ONDRELLimitsCodexRoot");

/// The environment value under `environmentKey` when it is an absolute path;
/// else the defaults string under `defaultsKey` when absolute and the process
/// whose id is stored under `defaultsKey` + "OwnerPID" is alive; else none.
std::optional<QString> rootOverride(const QMap<QString, QString> &environment,
                                    const platform::DefaultsStore &defaults, const QString &environmentKey,
                                    const QString &defaultsKey,
                                    const platform::ProcessAliveTest &isProcessAlive = platform::isProcessAlive);

/// The Claude projects folder: the override, else "<home>/.claude/projects".
QString claudeProjectsRoot(const QMap<QString, QString> &environment, const platform::DefaultsStore &defaults,
                           const QString &home, const platform::ProcessAliveTest &isProcessAlive = platform::isProcessAlive);

/// "<home>/.claude/settings.json".
QString claudeSettingsFile(const QString &home);
/// "<data>/limits".
QString limitsFolder(const QString &dataDirectory);
/// "<data>/limits/claude-statusline.json".
QString statuslineFile(const QString &dataDirectory);
/// "<data>/limits/statusline-hook.sh".
QString statuslineHookScript(const QString &dataDirectory);
/// "<data>/limits/codex-app-server.json".
QString codexSnapshotFile(const QString &dataDirectory);
/// Where the Claude application keeps "Claude/plan-usage-history.json", in
/// the order a reader looks: the XDG config home, where its Linux builds
/// keep their data (an Electron application's data folder), then the XDG
/// data home.
QStringList claudePlanUsageFiles(const QString &configHome, const QString &dataHome);

} // namespace LimitsRoots

} // namespace ferrick::limits
