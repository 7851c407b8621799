/*
 * Starts a shell that runs a script read from disk, with one end of a socket pair as its standard
 * input. The script is read first, then the sockets are made, then the shell is started, and a
 * failure at any of these throws. The object returned on success keeps the program's end as a
 * plain number that it never closes.
 */
#include "FerrickApp/shell/CrashWatchdog.h"

#include "Platform/DetachedSpawn.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace ferrick::app {

namespace {

constexpr qint64 maximumScriptBytes = 256 * 1024;

QString readScript(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw CrashWatchdogError("cannot read the watchdog script at " + path.toStdString());
    const QByteArray bytes = file.read(maximumScriptBytes);
    // A failed read also gives an empty array, so it ends here as well.
    if (bytes.isEmpty())
        throw CrashWatchdogError("the watchdog script at " + path.toStdString() + " is empty");
    return QString::fromUtf8(bytes);
}

} // namespace

CrashWatchdog::CrashWatchdog(pid_t pid, int input)
    : m_pid(pid)
    , m_input(input)
{
}

QStringList CrashWatchdog::arguments(const CrashWatchdogConfig &config)
{
    // After "sh -c script" the next word becomes $0, so "sh" fills that place and the start time
    // is $1. A start of 1700000000.9 is passed as 1700000000.
    return {
        QStringLiteral("sh"),
        QString::number(qint64(std::floor(config.startedAt))),
        config.bundlePath,
        config.opener,
        config.directory,
        config.restart ? QStringLiteral("1") : QStringLiteral("0"),
        QString::number(config.restartIntervalSeconds),
        config.crashReportsDirectory,
        config.processName,
        QString::number(config.reportWaitSeconds),
        config.build,
        config.throttleSleeper,
        QString::number(config.processID),
    };
}

std::unique_ptr<CrashWatchdog> CrashWatchdog::spawn(const CrashWatchdogConfig &config)
{
    const QString script = readScript(config.scriptPath);

    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw CrashWatchdogError(std::string("cannot make the watchdog's socket: ") + std::strerror(errno));
    const int ours = ends[0];
    const int theirs = ends[1];
    // One direction only: the program writes, the watchdog reads.
    ::shutdown(ours, SHUT_RD);
    ::shutdown(theirs, SHUT_WR);

    platform::DetachedSpawn::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = QStringList{QStringLiteral("-c"), script} + arguments(config);
    options.standardInput = theirs;
    QString error;
    // This process closes its copy of the other end whether or not the start worked: a copy kept
    // here would hold that end open after the watchdog died, and writes would not fail with EPIPE.
    const pid_t pid = platform::DetachedSpawn::start(options, &error);
    ::close(theirs);
    if (pid < 0) {
        ::close(ours);
        throw CrashWatchdogError("cannot start the watchdog: " + error.toStdString());
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<CrashWatchdog>(new CrashWatchdog(pid, ours));
}

WatchdogHolder &WatchdogHolder::live()
{
    // Never destroyed: the watchdog must stay referenced until the process dies.
    static auto *holder = new WatchdogHolder;
    return *holder;
}

} // namespace ferrick::app
