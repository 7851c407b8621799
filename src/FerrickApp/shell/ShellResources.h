#pragma once

#include <QString>

namespace ferrick::app {

/// The application shell's resource bundle "Ferrick_FerrickApp.bundle" in an
/// application folder, and the scripts in it.
namespace ShellResources {

inline const QString bundleName = QStringLiteral("Ferrick_FerrickApp");
inline const QString watchdogScriptName = QStringLiteral("crash-watchdog.sh");
inline const QString relaunchScriptName = QStringLiteral("relaunch.sh");

/// Contents/MacOS/<bundle>, else Contents/Resources/<bundle>, of the application folder.
QString bundleIn(const QString &applicationFolder);

/// The path of a file of the resource bundle (it may not exist).
QString file(const QString &applicationFolder, const QString &name);

/// The opener helper: Contents/MacOS/ondrel-open.
QString opener(const QString &applicationFolder);

} // namespace ShellResources

} // namespace ferrick::app
