// ondrel-open: starts an application folder's program detached from the caller.
//
//   ondrel-open [-g] [-n] <folder>.app [--args ARGUMENT...]
//
// Everything after --args is handed to the program as its arguments.
// -n starts a new instance even when one runs already. Without it nothing is
// started while the program already runs for this user (what the crash watchdog
// and the login entry need: never a second copy). -g asks not to bring the
// program to the front; Ondrel shows no window when it starts, so it changes
// nothing here and is accepted for the callers that pass it.
//
// The program is found as Contents/MacOS/<CFBundleExecutable of Contents/Info.plist>,
// else Contents/MacOS/<folder name without ".app">. It runs in a session of its
// own with the opener's environment, standard output and standard error.
// Exit status: 0 when started or already running, 1 on an error (on standard error),
// 2 on a usage error.
#include "Platform/ApplicationBundle.h"
#include "Platform/DetachedSpawn.h"
#include "Platform/RunningInstances.h"

#include <QFileInfo>

#include <cstdio>

using namespace ferrick::platform;

namespace {

int fail(const QString &message, int status = 1)
{
    std::fprintf(stderr, "ondrel-open: %s\n", qPrintable(message));
    return status;
}

QString programOf(const ApplicationBundle &bundle)
{
    const QVariant named = bundle.infoValue(QStringLiteral("CFBundleExecutable"));
    QString name;
    if (named.typeId() == QMetaType::QString)
        name = named.toString();
    // A name with a slash or "." / ".." could point outside Contents/MacOS.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QStringLiteral(".")
        || name == QStringLiteral(".."))
        name = QFileInfo(bundle.bundlePath()).completeBaseName();
    return bundle.executableDir() + QLatin1Char('/') + name;
}

} // namespace

int main(int argc, char **argv)
{
    bool newInstance = false;
    QString folder;
    QStringList programArguments;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QStringLiteral("--args") && !folder.isEmpty()) {
            for (++i; i < argc; ++i)
                programArguments.append(QString::fromLocal8Bit(argv[i]));
            break;
        }
        if (argument == QStringLiteral("-n"))
            newInstance = true;
        else if (argument == QStringLiteral("-g"))
            continue;
        else if (argument == QStringLiteral("--") && i + 2 == argc)
            folder = QString::fromLocal8Bit(argv[++i]);
        else if (!argument.startsWith(QLatin1Char('-')) && folder.isEmpty())
            folder = argument;
        else
            return fail(QStringLiteral("usage: ondrel-open [-g] [-n] <application folder>.app [--args ARGUMENT...]"), 2);
    }
    if (folder.isEmpty() || !folder.endsWith(QStringLiteral(".app")))
        return fail(QStringLiteral("usage: ondrel-open [-g] [-n] <application folder>.app"), 2);

    const ApplicationBundle bundle(folder);
    if (!bundle.isValid())
        return fail(QStringLiteral("not an application folder: %1").arg(folder));
    const QString program = programOf(bundle);
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable())
        return fail(QStringLiteral("no program to start at %1").arg(program));

    if (!newInstance && !RunningInstances::of(program).isEmpty())
        return 0;

    DetachedSpawn::Options options;
    options.executable = program;
    options.arguments = programArguments;
    options.inheritOutput = true;
    QString error;
    if (DetachedSpawn::start(options, &error) < 0)
        return fail(QStringLiteral("cannot start %1: %2").arg(program, error));
    return 0;
}
