/*
 * Gives tests ways to wait for other processes and to build a throwaway application folder for
 * them to run from. The two waits block in poll on a kernel descriptor and report a bool.
 * TestAppFolder::make lays out the bundle on disk and returns its paths, and readText and
 * readLines then fetch what the programs under test wrote. No state is kept between calls.
 */
#include "ShellTestSupport.h"
#include "TargetPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ferrick::app::testsupport {

namespace {

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool copyExecutable(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so a copy left from an earlier call has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        return false;
    return QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
}

} // namespace

bool waitForFiles(const QStringList &folders, const std::function<bool()> &condition, double timeoutSeconds,
                  double recheckSeconds)
{
    // The watches are in place before the condition is first checked, so a change that lands
    // between that check and the poll is still queued as an event.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    for (const QString &folder : folders) {
        if (watch >= 0)
            ::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_DELETE);
    }
    const double deadline = steadySeconds() + timeoutSeconds;
    bool met = condition();
    while (!met) {
        const double remaining = deadline - steadySeconds();
        if (remaining <= 0)
            break;
        pollfd descriptor{watch, POLLIN, 0};
        // Adding 1 ms makes up for the truncation: 0.0004 s left gives 1 rather than 0, which
        // would make poll return at once and the loop spin. With 5 s left and a recheck of 1 s it
        // waits 1001 ms.
        const int waitMs = int(std::min(remaining, recheckSeconds) * 1000) + 1;
        if (watch >= 0 && ::poll(&descriptor, 1, waitMs) > 0) {
            char buffer[4096];
            // The events only serve as a wake-up, so they are drained unread. The descriptor is
            // non-blocking, so read fails once the queue is empty and ends the loop.
            while (::read(watch, buffer, sizeof buffer) > 0) {
            }
        } else if (watch < 0) {
            ::poll(nullptr, 0, waitMs);
        }
        met = condition();
    }
    if (watch >= 0)
        ::close(watch);
    return met;
}

bool waitForProcessExit(pid_t pid, double timeoutSeconds)
{
    if (pid <= 0)
        return true;
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means the process is already gone, which counts as ended; other errors leave that
    // unknown and give false.
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd descriptor{pidfd, POLLIN, 0};
    int result;
    do {
        // A pidfd becomes readable when its process terminates, and polling it does not reap a
        // child.
        result = ::poll(&descriptor, 1, int(timeoutSeconds * 1000));
    } while (result < 0 && errno == EINTR);
    ::close(pidfd);
    return result > 0;
}

TestAppFolder TestAppFolder::make(const QString &root, const QString &name, const QString &program,
                                  const QString &buildVersion)
{
    TestAppFolder folder;
    folder.bundlePath = root + QLatin1Char('/') + name + QStringLiteral(".app");
    const QString macos = folder.bundlePath + QStringLiteral("/Contents/MacOS");
    const QString resources = macos + QStringLiteral("/Ferrick_FerrickApp.bundle");
    // This is the deepest folder, so mkpath creates Contents and MacOS on the way.
    QDir().mkpath(resources);
    const QString programName = QFileInfo(program).fileName();
    folder.executablePath = macos + QLatin1Char('/') + programName;
    folder.openerPath = macos + QStringLiteral("/ondrel-open");
    copyExecutable(program, folder.executablePath);
    copyExecutable(QStringLiteral(ONDREL_OPENER_PATH), folder.openerPath);
    for (const char *script : {"crash-watchdog.sh", "relaunch.sh"}) {
        QFile::copy(QStringLiteral(ONDREL_SHELL_SCRIPTS_DIR "/") + QLatin1String(script),
                    resources + QLatin1Char('/') + QLatin1String(script));
    }

    QString plist = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>%1</string>\n"
        "\t<key>CFBundleIdentifier</key>\n\t<string>app.ferrick.test</string>\n")
                        .arg(programName.toHtmlEscaped());
    if (!buildVersion.isEmpty())
        plist += QStringLiteral("\t<key>CFBundleVersion</key>\n\t<string>%1</string>\n").arg(buildVersion.toHtmlEscaped());
    plist += QStringLiteral("</dict>\n</plist>\n");
    // The local QFile is closed and flushed on return, before the caller uses the folder.
    QFile info(folder.bundlePath + QStringLiteral("/Contents/Info.plist"));
    if (info.open(QIODevice::WriteOnly))
        info.write(plist.toUtf8());
    return folder;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QStringList readLines(const QString &path)
{
    // Empty parts are dropped, so "a\n\nb\n" gives two lines and the final newline adds none.
    return readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace ferrick::app::testsupport
