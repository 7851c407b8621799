/*
 * Starts programs with fork and execve, follows them through pidfds, and finds or ends the
 * processes they leave behind. start() gets the word on whether execve worked through a
 * close-on-exec pipe, then hands the pid and its pidfd to a SpawnedProgram. Its waiting and
 * signalling go through reap(), which stores the exit status once in m_exit. The /proc helpers
 * read a snapshot of the process table, and endStrayChildren() builds on them. Orphans become
 * children here once adoptOrphans() has run, so call it before the programs whose leftovers are to
 * be ended.
 */
#include "SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace ferrick::e2e {

namespace {

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signalNumber)
{
    // With a null siginfo the kernel fills in the sender as it does for kill().
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

bool waitReadable(int fd, std::chrono::milliseconds timeout)
{
    pollfd descriptor{fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&descriptor, 1, int(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // Zero means the timeout passed; a negative result is an error other than EINTR. Both count as
    // not readable.
    return result > 0;
}

std::optional<platform::ChildExitStatus> statusOf(const siginfo_t &info)
{
    // waitid with WNOHANG succeeds even when no child has ended, and then leaves si_pid 0. This
    // works because the caller zeroes the structure first.
    if (info.si_pid == 0)
        return std::nullopt;
    if (info.si_code == CLD_EXITED)
        return platform::ChildExitStatus{platform::ChildExitStatus::Kind::Exited, info.si_status};
    // Here si_status is the signal's number, for example 9 after SIGKILL; for an exited program
    // above it is the exit code.
    return platform::ChildExitStatus{platform::ChildExitStatus::Kind::Signaled, info.si_status};
}

int openOutput(const QString &path)
{
    const QString target = path.isEmpty() ? QStringLiteral("/dev/null") : path;
    // Missing parent directories are created; an empty path sends the output to /dev/null.
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).path());
    return ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

} // namespace

std::unique_ptr<SpawnedProgram> SpawnedProgram::start(const Options &options, QString *error)
{
    const auto fail = [error](const QString &why) -> std::unique_ptr<SpawnedProgram> {
        if (error)
            *error = why;
        return nullptr;
    };
    // The search uses the PATH of the test process, not the one in options.environment.
    const QString path = QFileInfo(options.program).isAbsolute()
        ? options.program
        : QStandardPaths::findExecutable(options.program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable())
        return fail(QStringLiteral("%1 is not installed").arg(options.program));

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<QByteArray> argumentBytes{QFile::encodeName(path)};
    for (const QString &argument : options.arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    // These pointers point into the byte arrays, so argumentBytes must be complete before the
    // first is taken: a later push_back could move the strings. The same goes for envp below. Both
    // arrays end in a null pointer, as execve requires.
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    for (const QString &entry : options.environment.toStringList())
        environmentBytes.push_back(entry.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = openOutput(options.standardOutputPath);
    const int errors = openOutput(options.standardErrorPath);
    int report[2] = {-1, -1};
    // Skips descriptors that are still -1, so it fits each failure point: report stays at -1 when
    // an open failed and pipe2 was not reached.
    const auto closeAll = [&] {
        for (const int fd : {input, output, errors, report[0], report[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    };
    if (input < 0 || output < 0 || errors < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        closeAll();
        return fail(QStringLiteral("cannot open the output files of %1").arg(options.program));
    }

    // Taken before fork so that the child can compare it with getppid(). A different parent means
    // the test died before the death signal was armed, and that signal would then not come.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        closeAll();
        return fail(QStringLiteral("fork failed"));
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // the test died before the line above
            ::_exit(127);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(errors, STDERR_FILENO);
        // Nothing of the test process leaks into the program but 0, 1, 2 and the
        // report pipe, which execve closes.
        if (report[1] > 3)
            ::close_range(3, unsigned(report[1] - 1), 0);
        ::close_range(unsigned(report[1] + 1), ~0U, 0);
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        // Ignored signals stay ignored across execve, and so does the signal mask, so both are
        // reset here. The calls for SIGKILL and SIGSTOP fail, which does no harm.
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            ::sigaction(signalNumber, &byDefault, nullptr);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. The errno goes to the parent through the pipe, which is
        // how start() can name the reason.
        const int failure = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(report[1]);
    // Marks the write end as closed, so closeAll() does not close that number a second time. The
    // parent had to give it up before reading, or the read below would never see the end of the
    // pipe.
    report[1] = -1;
    int failure = 0;
    ssize_t got;
    do {
        // Blocks until the child has run execve or given up. A successful execve closes the pipe's
        // last write end, so read returns 0; a failed one delivers the four bytes of an int.
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    closeAll();
    if (got == sizeof failure) {
        ::waitpid(pid, nullptr, 0);
        return fail(QStringLiteral("cannot run %1: %2").arg(path, QString::fromLocal8Bit(::strerror(failure))));
    }
    // Not reaped yet, so the id cannot have been reused: the pidfd names our child.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return fail(QStringLiteral("pidfd_open failed"));
    }
    Options kept = options;
    // Keeps the resolved path, so options() names the file that was really run.
    kept.program = path;
    return std::unique_ptr<SpawnedProgram>(new SpawnedProgram(std::move(kept), pid, pidfd));
}

SpawnedProgram::SpawnedProgram(Options options, pid_t pid, int pidfd)
    : m_options(std::move(options))
    , m_pid(pid)
    , m_pidfd(pidfd)
{
}

// stop() has to come first, since it waits and signals through m_pidfd.
SpawnedProgram::~SpawnedProgram()
{
    stop();
    ::close(m_pidfd);
}

bool SpawnedProgram::reap(bool block)
{
    // A child can be reaped once, so the stored status answers later calls.
    if (m_exit)
        return true;
    siginfo_t info{};
    int result;
    do {
        // With `block` this waits for the end; without it, waitid returns at once and statusOf()
        // gives no status for a program still running.
        result = ::waitid(P_PIDFD, id_t(m_pidfd), &info, WEXITED | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result != 0)
        return false;
    m_exit = statusOf(info);
    return m_exit.has_value();
}

bool SpawnedProgram::isRunning()
{
    return !reap(false);
}

std::optional<platform::ChildExitStatus> SpawnedProgram::exitStatus()
{
    reap(false);
    return m_exit;
}

bool SpawnedProgram::waitForExit(std::chrono::milliseconds timeout)
{
    if (reap(false))
        return true;
    // The pidfd turns readable when the process ends.
    if (!waitReadable(m_pidfd, timeout))
        return false;
    // The process has ended by now, so the blocking call returns promptly and fills m_exit.
    return reap(true);
}

bool SpawnedProgram::sendSignal(int signalNumber)
{
    if (!isRunning())
        return false;
    return pidfdSendSignal(m_pidfd, signalNumber) == 0;
}

bool SpawnedProgram::stop(std::chrono::milliseconds grace)
{
    if (!isRunning())
        return true;
    sendSignal(SIGTERM);
    if (waitForExit(grace))
        return true;
    sendSignal(SIGKILL);
    return waitForExit(std::chrono::seconds(10));
}

namespace {

/// Every process's parent, from /proc/<pid>/stat.
QMultiHash<pid_t, pid_t> childrenByParent()
{
    // Key is the parent, value the child, so values(parent) lists the children directly.
    QMultiHash<pid_t, pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        // A process may end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid …"; comm may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        // Starts after the last parenthesis and the space. From "42 (a) b) S 7 1" this leaves "S 7
        // 1", whose field 1 is the parent, 7.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            children.insert(pid_t(fields.at(1).toInt()), pid);
    }
    return children;
}

} // namespace

QList<pid_t> childrenOf(pid_t parent)
{
    return childrenByParent().values(parent);
}

QList<pid_t> descendantsOf(pid_t ancestor)
{
    const QMultiHash<pid_t, pid_t> children = childrenByParent();
    QList<pid_t> found = children.values(ancestor);
    // The list grows while it is walked, level by level. If 10 has children 11 and 12, and 11 has
    // child 13, it starts with 11 and 12 and gains 13. Indexing is needed because append may move
    // the elements.
    for (qsizetype i = 0; i < found.size(); ++i)
        found.append(children.values(found.at(i)));
    return found;
}

QList<QByteArray> commandLineOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // "ls\0-l\0" splits into "ls", "-l" and an empty piece. An empty file, as a zombie has, gives
    // one empty piece and so ends as an empty list.
    QList<QByteArray> arguments = file.readAll().split('\0');
    // Each argument ends in a NUL: the split leaves an empty last piece.
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

WatchedProcess::WatchedProcess(pid_t pid)
    : m_pid(pid)
    , m_pidfd(pid > 0 ? pidfdOpen(pid) : -1)
{
}

WatchedProcess::~WatchedProcess()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool WatchedProcess::waitForExit(std::chrono::milliseconds timeout) const
{
    // Does not reap, so it also works for a process that is no child of this one.
    return m_pidfd >= 0 && waitReadable(m_pidfd, timeout);
}

bool WatchedProcess::sendSignal(int signalNumber) const
{
    return m_pidfd >= 0 && pidfdSendSignal(m_pidfd, signalNumber) == 0;
}

void adoptOrphans()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

QList<pid_t> endStrayChildren(const QList<pid_t> &keep, std::chrono::milliseconds grace)
{
    QList<pid_t> ended;
    // An ended stray's own children are adopted in turn: repeat until none is left.
    for (int round = 0; round < 5; ++round) {
        std::vector<int> pidfds;
        for (const pid_t pid : childrenOf(::getpid())) {
            if (keep.contains(pid))
                continue;
            // Our own unreaped child: its id cannot have been reused.
            const int pidfd = pidfdOpen(pid);
            if (pidfd < 0)
                continue;
            // Each stray of the round gets SIGTERM before the first wait, so they shut down side
            // by side.
            pidfdSendSignal(pidfd, SIGTERM);
            pidfds.push_back(pidfd);
            ended.append(pid);
        }
        if (pidfds.empty())
            break;
        for (const int pidfd : pidfds) {
            if (!waitReadable(pidfd, grace)) {
                pidfdSendSignal(pidfd, SIGKILL);
                waitReadable(pidfd, std::chrono::seconds(10));
            }
            // Reaping comes after the waits: until then the zombie keeps its id, and afterwards
            // the next round no longer finds it among the children.
            siginfo_t info{};
            ::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG);
            ::close(pidfd);
        }
    }
    return ended;
}

} // namespace ferrick::e2e
