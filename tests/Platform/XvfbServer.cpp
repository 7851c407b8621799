/*
 * Starts a headless X server on a display number that looks unused, sends it synthetic input for a
 * test and stops it again. The constructor does the whole start: it walks candidate numbers,
 * spawns a process for each and polls until a client can connect. It leaves either a process id
 * with a display name or a failure text, so callers look at the state afterwards instead of
 * catching an exception. The destructor and the input call work from those same fields.
 */
#include "XvfbServer.h"

#include <QProcess>
#include <QStandardPaths>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace ferrick::testsupport {

namespace {

// Only a hint: another process can take the number between this check and the spawn, so the
// constructor still copes with a server that ends early.
bool displayLooksFree(int number)
{
    struct stat st;
    return ::stat(QByteArray("/tmp/.X11-unix/X" + QByteArray::number(number)).constData(), &st) != 0
        && ::stat(QByteArray("/tmp/.X" + QByteArray::number(number) + "-lock").constData(), &st) != 0;
}

pid_t spawnXvfb(const QByteArray &display)
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (path.isEmpty())
        return -1;
    const QByteArray program = path.toLocal8Bit();
    // The pointers borrow from program and display, so both must live until posix_spawn has
    // returned. Without -noreset the server would reset when its last client leaves, and the
    // readiness probe is such a client.
    const char *argv[] = {program.constData(), display.constData(), "-screen", "0", "1280x800x24",
                          "-nolisten", "tcp", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for the server's socket to accept a client; false when the server
// ended first (display taken meanwhile) or the deadline passed.
bool waitUntilReady(pid_t pid, const QByteArray &display)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG the call returns 0 while the child still runs, and its pid once it has
        // ended.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return false;
        if (Display *probe = XOpenDisplay(display.constData())) {
            XCloseDisplay(probe);
            return true;
        }
        // Polling the socket: there is no event to wait on for a server coming up.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

XvfbServer::XvfbServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        m_failure = QStringLiteral("Xvfb is not installed");
        return;
    }
    // Parallel test processes race for numbers: a server that ends at once lost
    // the race, and the next number is tried.
    const int first = 100 + int(::getpid() % 400);
    for (int i = 0; i < 200; ++i) {
        // Wraps inside 100 to 499: with a process id of 399 the first number is 499, and the next
        // is 100 + 400 % 400 = 100.
        const int number = 100 + (first - 100 + i) % 400;
        if (!displayLooksFree(number))
            continue;
        const QByteArray display = ":" + QByteArray::number(number);
        const pid_t pid = spawnXvfb(display);
        if (pid < 0) {
            m_failure = QStringLiteral("cannot start Xvfb");
            return;
        }
        if (waitUntilReady(pid, display)) {
            m_pid = pid;
            m_display = display;
            return;
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    m_failure = QStringLiteral("no free display number for Xvfb");
}

XvfbServer::~XvfbServer()
{
    // The guard matters beyond tidiness: kill with -1 would signal every process this user may
    // signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool XvfbServer::xdotool(const QStringList &args) const
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("xdotool"), args);
    // A program that cannot be started also makes waitForFinished return false.
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool XvfbServer::isRequired()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

} // namespace ferrick::testsupport
