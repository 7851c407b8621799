/*
 * Checks the arguments, reads the relaunch script from the application folder and starts it in a
 * detached shell. Each failure is thrown as an AppRelaunchError, whose what() text joins a prefix
 * for the kind with the detail. A normal return means only that the shell started, not that the
 * new instance did.
 */
#include "FerrickApp/shell/AppRelaunch.h"

#include "FerrickApp/shell/ShellResources.h"

#include "Platform/DetachedSpawn.h"

#include <QFile>

namespace ferrick::app {

AppRelaunchError::AppRelaunchError(Kind kind, QString detail)
    : std::runtime_error((kind == Kind::NotAnAppBundle ? "not an application folder: " : "cannot start the relaunch: ")
                         + detail.toStdString())
    , m_kind(kind)
    , m_detail(std::move(detail))
{
}

pid_t AppRelaunch::spawn(pid_t pid, const QString &bundlePath, const QString &opener, int maxPolls)
{
    // The text must end in ".app" exactly: "/opt/Ondrel.app/" with its trailing slash is refused.
    if (!bundlePath.endsWith(QStringLiteral(".app")))
        throw AppRelaunchError::notAnAppBundle(bundlePath);
    // kill(0) or a negative id would address a whole process group.
    if (pid <= 0 || maxPolls <= 0)
        throw AppRelaunchError::cannotStart(QStringLiteral("the process id and poll count must be positive"));

    const QString scriptPath = ShellResources::file(bundlePath, ShellResources::relaunchScriptName);
    QFile scriptFile(scriptPath);
    if (!scriptFile.open(QIODevice::ReadOnly))
        throw AppRelaunchError::cannotStart(QStringLiteral("cannot read %1: %2").arg(scriptPath, scriptFile.errorString()));
    const QString script = QString::fromUtf8(scriptFile.readAll());

    platform::DetachedSpawn::Options options;
    options.executable = QStringLiteral("/bin/sh");
    // The argument after the script becomes $0, so the script sees the pid as $1, the folder as
    // $2, the opener as $3 and the poll count as $4.
    options.arguments = {QStringLiteral("-c"),         script,   QStringLiteral("sh"), QString::number(pid),
                         bundlePath,                   opener,   QString::number(maxPolls)};
    QString error;
    const pid_t started = platform::DetachedSpawn::start(options, &error);
    if (started < 0)
        throw AppRelaunchError::cannotStart(error);
    return started;
}

} // namespace ferrick::app
