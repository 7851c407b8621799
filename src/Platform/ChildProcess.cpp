#include "Platform/ChildProcess.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace ferrick::platform {

namespace {

constexpr qsizetype readChunkBytes = 65536;
constexpr double writePollSliceSeconds = 0.1;
constexpr double errorTailGraceSeconds = 1.0;
// The nice value of a low-priority child: it runs when nothing else wants the processor.
constexpr int lowestPriority = 19;

// Called through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signalNumber)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
}

double steadyNow()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

/// Milliseconds for poll(): rounded up so a short wait never turns into a spin.
int pollMilliseconds(double seconds)
{
    if (seconds <= 0)
        return 0;
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 3600.0 * 1000.0));
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

/// A pipe whose ends are O_CLOEXEC and never 0, 1 or 2, so that the child's
/// dup2() onto its standard descriptors can never be a no-op on itself.
bool makePipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (fds[i] > 2)
            continue;
        const int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
        ::close(fds[i]);
        fds[i] = moved;
    }
    if (fds[0] < 0 || fds[1] < 0) {
        closeFd(fds[0]);
        closeFd(fds[1]);
        return false;
    }
    return true;
}

void wake(int eventFd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(eventFd, &one, sizeof one);
}

void drainWake(int eventFd)
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(eventFd, &value, sizeof value);
}

/// Collects children whose ChildProcess is gone before they ended, and carries
/// out their pending SIGKILL follow-ups, so no zombie is left behind.
class OrphanReaper
{
public:
    static OrphanReaper &instance()
    {
        static OrphanReaper reaper;
        return reaper;
    }

    void adopt(int pidfd, std::optional<double> killDeadline)
    {
        std::lock_guard lock(m_mutex);
        m_orphans.push_back({pidfd, killDeadline});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        wake(m_wakefd);
    }

    ~OrphanReaper()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake(m_wakefd);
        if (m_thread.joinable())
            m_thread.join();
        for (Orphan &orphan : m_orphans)
            ::close(orphan.pidfd);
        ::close(m_wakefd);
    }

private:
    struct Orphan {
        int pidfd;
        std::optional<double> killDeadline;
    };

    OrphanReaper()
        : m_wakefd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    void run()
    {
        for (;;) {
            std::vector<pollfd> fds;
            double nextDeadline = -1;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    return;
                fds.push_back({m_wakefd, POLLIN, 0});
                for (const Orphan &orphan : m_orphans) {
                    fds.push_back({orphan.pidfd, POLLIN, 0});
                    if (orphan.killDeadline && (nextDeadline < 0 || *orphan.killDeadline < nextDeadline))
                        nextDeadline = *orphan.killDeadline;
                }
            }
            const int timeout = nextDeadline < 0 ? -1 : pollMilliseconds(nextDeadline - steadyNow());
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
                return;
            if (fds[0].revents)
                drainWake(m_wakefd);

            // Only this thread removes orphans, so the first fds.size() - 1
            // entries are still the ones polled above.
            std::lock_guard lock(m_mutex);
            const double now = steadyNow();
            for (std::size_t i = fds.size() - 1; i >= 1; --i) {
                Orphan &orphan = m_orphans[i - 1];
                siginfo_t info {};
                if (fds[i].revents && ::waitid(P_PIDFD, orphan.pidfd, &info, WEXITED | WNOHANG) == 0
                    && info.si_pid != 0) {
                    ::close(orphan.pidfd);
                    m_orphans.erase(m_orphans.begin() + static_cast<std::ptrdiff_t>(i - 1));
                    continue;
                }
                if (orphan.killDeadline && *orphan.killDeadline <= now) {
                    orphan.killDeadline.reset();
                    pidfdSendSignal(orphan.pidfd, SIGKILL);
                }
            }
        }
    }

    const int m_wakefd;
    std::mutex m_mutex;
    std::vector<Orphan> m_orphans; // guarded by m_mutex
    bool m_stopping = false;       // guarded by m_mutex
    std::thread m_thread;
};

/// What a child started through vfork sets up for itself before execve.
struct ChildSetup {
    const char *path;
    char *const *argv;
    const int *stdio;
    int report; // the pipe's write end, for execve's failure
    pid_t parent;
    bool killWhenParentDies;
    bool ownProcessGroup;
    bool lowPriority;
};

/// The vfork child's side. A function of its own, so that its locals live
/// below the parent's frame, which the child shares until execve; it makes
/// only async-signal-safe system calls and never returns.
[[noreturn]] __attribute__((noinline)) void setUpAndExec(const ChildSetup &setup)
{
    if (setup.killWhenParentDies) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != setup.parent) // the parent died before the line above
            ::_exit(127);
    }
    if (setup.lowPriority)
        ::setpriority(PRIO_PROCESS, 0, lowestPriority);
    if (setup.ownProcessGroup)
        ::setpgid(0, 0);
    ::dup2(setup.stdio[0], STDIN_FILENO);
    ::dup2(setup.stdio[1], STDOUT_FILENO);
    ::dup2(setup.stdio[2], STDERR_FILENO);
    // Everything above 2 goes, except the report pipe (closed by execve).
    if (setup.report > 3)
        ::close_range(3, static_cast<unsigned>(setup.report - 1), 0);
    ::close_range(static_cast<unsigned>(setup.report + 1), ~0U, 0);
    // Handlers first, then the mask: a signal let through now finds the default.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        ::sigaction(signalNumber, &byDefault, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.path, setup.argv, environ);
    const int failure = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(setup.report, &failure, sizeof failure);
    ::_exit(127);
}

/// vfork/exec for children that need what posix_spawn cannot set: the
/// parent-death signal, a lower priority. Unlike fork, vfork copies no page
/// tables and takes none of the parent's locks (fork holds every malloc arena
/// while it copies, stalling the other threads). The parent's thread waits
/// until the child has called execve or given up; every signal stays blocked
/// meanwhile, so no handler of ours runs in the child.
pid_t spawnWithSetup(const char *path, char *const argv[], const int stdio[3], const ChildProcess::Options &options,
                     int &error)
{
    int report[2];
    if (!makePipe(report)) {
        error = errno;
        return -1;
    }
    const ChildSetup setup{.path = path,
                           .argv = argv,
                           .stdio = stdio,
                           .report = report[1],
                           .parent = ::getpid(),
                           .killWhenParentDies = options.killWhenParentDies,
                           .ownProcessGroup = options.ownProcessGroup,
                           .lowPriority = options.lowPriority};
    sigset_t all;
    sigset_t previous;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0)
        setUpAndExec(setup);
    const int vforkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    closeFd(report[1]);
    if (pid < 0) {
        error = vforkError;
        closeFd(report[0]);
        return -1;
    }
    int failure = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    closeFd(report[0]);
    if (got == sizeof failure) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        error = failure;
        return -1;
    }
    return pid;
}

pid_t spawn(const char *path, char *const argv[], const int stdio[3], bool ownProcessGroup, int &error)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, stdio[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, stdio[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, stdio[2], STDERR_FILENO);
    // Whatever else is open here (another thread's descriptor without
    // O_CLOEXEC, for one) stays out of the child.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t all;
    sigset_t none;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownProcessGroup) {
        ::posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ::posix_spawnattr_setflags(&attributes, flags);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path, &actions, &attributes, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        error = rc;
        return -1;
    }
    return pid;
}

} // namespace

QString ChildExitStatus::description() const
{
    return kind == Kind::Signaled ? QStringLiteral("killed by signal %1").arg(code)
                                  : QStringLiteral("exit %1").arg(code);
}

void ChildProcess::ignoreBrokenPipeSignal()
{
    static const bool done = [] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        return ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }();
    (void)done;
}

std::unique_ptr<ChildProcess> ChildProcess::start(const Options &options, OutputHandler onOutput, QString *error)
{
    ignoreBrokenPipeSignal();
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return nullptr;
    };
    if (options.executable.isEmpty())
        return fail(QStringLiteral("no program given"));

    std::vector<std::string> storage;
    storage.push_back(QFile::encodeName(options.executable).toStdString());
    for (const QString &argument : options.arguments)
        storage.push_back(argument.toStdString());
    std::vector<char *> argv;
    for (std::string &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *fds : {input, output, errors}) {
            closeFd(fds[0]);
            closeFd(fds[1]);
        }
    };
    if (!makePipe(input) || !makePipe(output) || !makePipe(errors)) {
        const int reason = errno;
        closeAll();
        return fail(QString::fromLocal8Bit(std::strerror(reason)));
    }

    const int stdio[3] = {input[0], output[1], errors[1]};
    int reason = 0;
    const pid_t pid = options.killWhenParentDies || options.lowPriority
                          ? spawnWithSetup(argv[0], argv.data(), stdio, options, reason)
                          : spawn(argv[0], argv.data(), stdio, options.ownProcessGroup, reason);
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(errors[1]);
    if (pid < 0) {
        closeAll();
        return fail(QString::fromLocal8Bit(std::strerror(reason)));
    }

    // Not reaped yet, so the pid cannot have been reused: the pidfd names our child.
    const int pidfd = pidfdOpen(pid);
    const int wakefd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (pidfd < 0 || wakefd < 0) {
        const int failure = errno;
        ::kill(pid, SIGKILL); // still unreaped: this pid is certainly our child
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (pidfd >= 0)
            ::close(pidfd);
        if (wakefd >= 0)
            ::close(wakefd);
        closeAll();
        return fail(QString::fromLocal8Bit(std::strerror(failure)));
    }

    // A full or dead pipe must fail a write, not block it.
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);

    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, pidfd, input[1], output[0], errors[0], wakefd,
                                                          options.errorTailBytes, options.ownProcessGroup,
                                                          std::move(onOutput)));
}

ChildProcess::ChildProcess(pid_t pid, int pidfd, int input, int output, int errors, int wake,
                           qsizetype errorTailBytes, bool ownProcessGroup, OutputHandler onOutput)
    : m_pid(pid)
    , m_pidfd(pidfd)
    , m_wakefd(wake)
    , m_errorTailBytes(errorTailBytes)
    , m_ownProcessGroup(ownProcessGroup)
    , m_output(output)
    , m_errors(errors)
    , m_input(input)
    , m_onOutput(std::move(onOutput))
    , m_reader([this] { readLoop(); })
{
}

ChildProcess::~ChildProcess()
{
    closeInput();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_errorsEndedChanged.notify_all();
    wake(m_wakefd);
    m_reader.join();
    closeFd(m_output);
    closeFd(m_errors);
    ::close(m_wakefd);

    std::optional<double> killDeadline;
    {
        std::lock_guard lock(m_mutex);
        killDeadline = m_killDeadline;
    }
    if (reapIfEnded())
        ::close(m_pidfd);
    else
        OrphanReaper::instance().adopt(m_pidfd, killDeadline);
}

bool ChildProcess::reapIfEnded() const
{
    std::lock_guard lock(m_mutex);
    if (m_exit)
        return true;
    siginfo_t info {};
    if (::waitid(P_PIDFD, m_pidfd, &info, WEXITED | WNOHANG) == 0) {
        if (info.si_pid == 0)
            return false;
        if (info.si_code == CLD_EXITED)
            m_exit = ChildExitStatus {ChildExitStatus::Kind::Exited, info.si_status};
        else
            m_exit = ChildExitStatus {ChildExitStatus::Kind::Signaled, info.si_status};
        return true;
    }
    if (errno == ECHILD) {
        // Someone else reaped it (a stray waitpid(-1)); its status is lost.
        m_exit = ChildExitStatus {ChildExitStatus::Kind::Exited, -1};
        return true;
    }
    return false;
}

bool ChildProcess::isRunning() const
{
    return !reapIfEnded();
}

std::optional<ChildExitStatus> ChildProcess::exitStatus() const
{
    reapIfEnded();
    std::lock_guard lock(m_mutex);
    return m_exit;
}

bool ChildProcess::waitForExit(double timeoutSeconds) const
{
    const double deadline = steadyNow() + timeoutSeconds;
    for (;;) {
        if (reapIfEnded())
            return true;
        const double left = deadline - steadyNow();
        if (left <= 0)
            return false;
        pollfd fd {m_pidfd, POLLIN, 0};
        ::poll(&fd, 1, pollMilliseconds(left));
    }
}

int ChildProcess::acquireInput()
{
    std::lock_guard lock(m_inputMutex);
    if (m_input < 0 || m_inputCloseRequested)
        return -1;
    ++m_inputUsers;
    return m_input;
}

void ChildProcess::releaseInput()
{
    std::lock_guard lock(m_inputMutex);
    if (--m_inputUsers == 0 && m_inputCloseRequested)
        closeFd(m_input);
}

void ChildProcess::closeInput()
{
    std::lock_guard lock(m_inputMutex);
    if (m_input < 0)
        return;
    if (m_inputUsers == 0)
        closeFd(m_input);
    else
        m_inputCloseRequested = true;
}

ChildProcess::WriteResult ChildProcess::write(const QByteArray &bytes, double timeoutSeconds)
{
    if (!isRunning())
        return WriteResult::NotRunning;
    const double deadline = steadyNow() + timeoutSeconds;
    const int fd = acquireInput();
    if (fd < 0)
        return WriteResult::InputClosed;
    struct Release {
        ChildProcess *self;
        ~Release() { self->releaseInput(); }
    } release {this};

    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        {
            std::lock_guard lock(m_inputMutex);
            if (m_inputCloseRequested)
                return WriteResult::InputClosed;
        }
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(left));
        if (written > 0) {
            data += written;
            left -= written;
            continue;
        }
        if (written == 0)
            return WriteResult::Broken;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return WriteResult::Broken; // EPIPE among others: SIGPIPE is ignored
        const double remaining = deadline - steadyNow();
        if (remaining <= 0)
            return WriteResult::TimedOut;
        pollfd ready {fd, POLLOUT, 0};
        ::poll(&ready, 1, pollMilliseconds(std::min(remaining, writePollSliceSeconds)));
    }
    return WriteResult::Written;
}

void ChildProcess::stopOutput()
{
    std::lock_guard lock(m_outputMutex);
    m_outputStopped = true;
}

bool ChildProcess::sendSignal(int signalNumber)
{
    if (m_ownProcessGroup) {
        // Under the lock the child cannot be reaped, so its group id (its own
        // pid) cannot have been handed to another process.
        std::lock_guard lock(m_mutex);
        if (m_exit)
            return false;
        return ::kill(-m_pid, signalNumber) == 0;
    }
    if (reapIfEnded())
        return false;
    // Should the child be reaped between the check and this call, the pidfd
    // still names that dead process: the signal fails instead of going astray.
    return pidfdSendSignal(m_pidfd, signalNumber) == 0;
}

void ChildProcess::endGroup(double graceSeconds)
{
    if (!m_ownProcessGroup || isRunning())
        return;
    // The child has been reaped, but its group id stays taken for as long as
    // one process is left in the group: only an empty group's id can be reused,
    // and kill() then finds nobody (ESRCH), barring the id going round all
    // process ids in between and the new holder leading a group.
    const pid_t group = -m_pid;
    if (::kill(group, SIGTERM) != 0)
        return;
    const double deadline = steadyNow() + std::max(0.0, graceSeconds);
    while (steadyNow() < deadline) {
        if (::kill(group, 0) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(group, SIGKILL);
}

void ChildProcess::terminate(double killAfterSeconds)
{
    closeInput();
    if (!isRunning())
        return;
    sendSignal(SIGTERM);
    {
        std::lock_guard lock(m_mutex);
        if (!m_killDeadline)
            m_killDeadline = steadyNow() + killAfterSeconds;
    }
    wake(m_wakefd);
}

QByteArray ChildProcess::errorTail() const
{
    const bool ended = reapIfEnded();
    std::unique_lock lock(m_mutex);
    if (ended) {
        // The pipe may still hold the child's last words when it is reaped.
        m_errorsEndedChanged.wait_for(lock, std::chrono::duration<double>(errorTailGraceSeconds),
                                      [this] { return m_errorsEnded || m_stopping; });
    }
    return m_errorTail;
}

void ChildProcess::deliver(const QByteArray &chunk)
{
    std::lock_guard lock(m_outputMutex);
    if (!m_outputStopped && m_onOutput)
        m_onOutput(chunk);
}

void ChildProcess::readLoop()
{
    QByteArray buffer(readChunkBytes, Qt::Uninitialized);
    for (;;) {
        std::optional<double> killDeadline;
        bool reaped = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
            killDeadline = m_killDeadline;
            reaped = m_exit.has_value();
        }
        if (reaped && m_output < 0 && m_errors < 0)
            return;

        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {m_wakefd, POLLIN, 0};
        const nfds_t outputIndex = m_output >= 0 ? count : 0;
        if (m_output >= 0)
            fds[count++] = {m_output, POLLIN, 0};
        const nfds_t errorsIndex = m_errors >= 0 ? count : 0;
        if (m_errors >= 0)
            fds[count++] = {m_errors, POLLIN, 0};
        const nfds_t pidIndex = !reaped ? count : 0;
        if (!reaped)
            fds[count++] = {m_pidfd, POLLIN, 0};
        const int timeout = killDeadline && !reaped ? pollMilliseconds(*killDeadline - steadyNow()) : -1;

        if (::poll(fds, count, timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            drainWake(m_wakefd);

        if (outputIndex && fds[outputIndex].revents) {
            const ssize_t got = ::read(m_output, buffer.data(), static_cast<std::size_t>(buffer.size()));
            if (got > 0) {
                deliver(QByteArray(buffer.constData(), got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                closeFd(m_output);
                deliver(QByteArray());
            }
        }
        if (errorsIndex && fds[errorsIndex].revents) {
            const ssize_t got = ::read(m_errors, buffer.data(), static_cast<std::size_t>(buffer.size()));
            if (got > 0) {
                std::lock_guard lock(m_mutex);
                m_errorTail.append(buffer.constData(), got);
                if (m_errorTail.size() > m_errorTailBytes)
                    m_errorTail.remove(0, m_errorTail.size() - m_errorTailBytes);
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                closeFd(m_errors);
                {
                    std::lock_guard lock(m_mutex);
                    m_errorsEnded = true;
                }
                m_errorsEndedChanged.notify_all();
            }
        }
        if (pidIndex && fds[pidIndex].revents)
            reapIfEnded();

        if (killDeadline && *killDeadline <= steadyNow()) {
            {
                std::lock_guard lock(m_mutex);
                m_killDeadline.reset();
            }
            sendSignal(SIGKILL);
        }
    }
}

} // namespace ferrick::platform
