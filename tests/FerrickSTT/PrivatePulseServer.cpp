/*
 * Runs a throwaway pulseaudio daemon as a child process and drives it with the pactl and paplay
 * programs. The constructor goes through launch(), which spawns the daemon with a filtered
 * environment and polls until the source "mic" is listed. The process id in m_pid is the state the
 * methods share: above zero it names a child not yet reaped, and the code that reaps the child
 * sets it back to -1. Launch problems are stored as text in m_failure, not thrown.
 */
#include "PrivatePulseServer.h"

#include "Platform/pulse/PulseAudioSourceDirectory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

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

// Starts from the test's own environment, so PATH and the locale remain, then replaces the three
// variables that lead a client to a server. PULSE_SERVER names the private socket, which keeps
// pactl and paplay away from the desktop's server.
QProcessEnvironment environmentFor(const QString &server, const QString &runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), server);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    return env;
}

} // namespace

bool PrivatePulseServer::isRequired()
{
    // An unset variable reads as an empty array and so compares unequal; only the exact value
    // "true" counts, not "1".
    return qgetenv("CI") == "true";
}

PrivatePulseServer::PrivatePulseServer(const QStringList &extraModules)
    : m_extraModules(extraModules)
{
    launch();
}

void PrivatePulseServer::launch()
{
    const QStringList &extraModules = m_extraModules;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    // pactl is checked along with the server because moduleIndex() depends on it.
    if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_failure = QStringLiteral("pulseaudio or pactl is not installed");
        return;
    }
    if (!m_runtime.isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return;
    }
    // The XDG base directory rules ask for a runtime folder that only its owner can enter, hence
    // mode 0700 below.
    const QString runtime = m_runtime.path();
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    QDir(runtime).mkpath(QStringLiteral("home"));
    m_server = QStringLiteral("unix:") + runtime + QStringLiteral("/pulse/native");

    // Inherited settings are dropped before the new ones are added, since a name listed twice
    // would leave it to the reader which value wins. HOME moves so the user's own PulseAudio
    // configuration is not picked up, and the session bus address goes so the daemon does not find
    // the desktop's bus.
    QList<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith("XDG_RUNTIME_DIR=") && !entry.startsWith("PULSE_") && !entry.startsWith("HOME=")
            && !entry.startsWith("DBUS_SESSION_BUS_ADDRESS="))
            env << entry;
    }
    env << "XDG_RUNTIME_DIR=" + QFile::encodeName(runtime) << "PULSE_RUNTIME_PATH=" + QFile::encodeName(runtime) + "/pulse"
        << "HOME=" + QFile::encodeName(runtime) + "/home";
    // These pointers lead into the arrays held by env, so env must stay alive and unchanged until
    // posix_spawn() has returned. The closing null marks the end of the list.
    std::vector<char *> envp;
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // With -n the default startup script is skipped, so the modules loaded are those given with
    // -L. Staying in the foreground matters too: a daemonized server would run under another
    // process id than the one posix_spawn() returns, and the signals and waits on m_pid would miss
    // it.
    const QByteArray prog = QFile::encodeName(program);
    // Raised priority, as a desktop's sound server runs (where the machine lets
    // it): on a busy machine the null sink's clock would otherwise starve, and
    // a recording would see no audio at all for seconds.
    std::vector<QByteArray> args{prog, "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                                 "--high-priority=yes", "--realtime=yes",
                                 "--use-pid-file=no", "-L", "module-native-protocol-unix",
                                 "-L", "module-null-sink sink_name=spk",
                                 "-L", "module-virtual-source source_name=mic master=spk.monitor",
                                 "-L", "module-always-sink"};
    // Each line stays a single argument after its -L, so spaces in it need no quoting. These
    // modules come after the built-in ones and can therefore refer to spk and mic.
    for (const QString &module : extraModules) {
        args.push_back("-L");
        args.push_back(module.toUtf8());
    }
    std::vector<const char *> argv;
    for (const QByteArray &a : args)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray logPath = QFile::encodeName(runtime) + "/pulseaudio.log";
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added: standard output must already point at the log
    // when standard error is copied from it, or errors would land in the test's own output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawn() returns the error number itself and does not report through errno.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char **>(argv.data()), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_failure = QStringLiteral("could not start pulseaudio");
        return;
    }
    m_pid = pid;

    // Ready once a client sees the virtual source; there is no event to wait on
    // for a server coming up, so the socket is polled until a deadline.
    platform::PulseAudioSourceDirectory directory(m_server);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A server that quits early is noticed at the next poll, not after the full 30 seconds.
        // This call also reaps it, so m_pid is cleared to keep end() from signalling an id the
        // system may have given to another process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            m_failure = QStringLiteral("pulseaudio ended at start");
            return;
        }
        if (QFile::exists(runtime + QStringLiteral("/pulse/native"))) {
            // The protocol module is first on the command line, so the socket can exist before the
            // virtual source does; only the name "mic" ends the wait.
            if (auto sources = directory.sources()) {
                for (const auto &s : *sources) {
                    if (s.name == QLatin1String("mic"))
                        return;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_failure = QStringLiteral("pulseaudio did not come up");
}

// The server has to be gone before the members are destroyed, because m_runtime then deletes the
// folder with its socket and log.
PrivatePulseServer::~PrivatePulseServer()
{
    end();
}

bool PrivatePulseServer::restart()
{
    end();
    // launch() writes m_failure only when something goes wrong, so an old reason would outlive a
    // good restart.
    m_failure.clear();
    launch();
    return isRunning();
}

// SIGKILL cannot be caught, so the blocking wait ends soon and the server gets no chance to tidy
// up. With m_pid cleared, a later end() does nothing.
void PrivatePulseServer::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

// Asks with SIGTERM first and gives the server 10 seconds to leave before SIGKILL. waitpid()
// returns 0 only while the child still runs, so both a reaped child and an error leave the loop.
void PrivatePulseServer::end()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
    }
}

QProcessEnvironment PrivatePulseServer::clientEnvironment() const
{
    return environmentFor(m_server, m_runtime.path());
}

QString PrivatePulseServer::pactl(const QStringList &args, bool *ok) const
{
    QProcess p;
    p.setProcessEnvironment(environmentFor(m_server, m_runtime.path()));
    p.start(QStringLiteral("pactl"), args);
    // A timeout, a crash and a non-zero exit code all count as failure; the exit code means
    // something only after a normal exit.
    const bool done = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    return done ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Fields in the short listing are separated by tabs with the index first, so a line starting "23",
// tab, "module-null-sink" gives 23. The first matching line wins, and a failed pactl yields no
// lines and so -1 as well.
int PrivatePulseServer::moduleIndex(const QString &needle) const
{
    const QStringList lines = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.contains(needle))
            return line.section(QLatin1Char('\t'), 0, 0).toInt();
    }
    return -1;
}

bool PrivatePulseServer::play(const QString &wavPath) const
{
    QProcess p;
    p.setProcessEnvironment(environmentFor(m_server, m_runtime.path()));
    p.start(QStringLiteral("paplay"), {QStringLiteral("--device=spk"), wavPath});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool speakToWav(const QString &text, const QString &wavPath)
{
    if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
        return false;
    QProcess p;
    p.start(QStringLiteral("espeak-ng"), {QStringLiteral("-w"), wavPath, text});
    return p.waitForFinished(60000) && p.exitCode() == 0 && QFile::exists(wavPath);
}

} // namespace ferrick::testsupport
