#include "FerrickApp/shell/MainThreadWatch.h"

#include "FerrickApp/shell/MainThreadDatabaseRecorder.h"
#include "FerrickApp/shell/MainThreadDeliveries.h"
#include "FerrickApp/shell/WatchedApplication.h"

#include "FerrickCore/MainThreadDatabaseUses.h"
#include "FerrickCore/MainThreadWaits.h"
#include "FerrickCore/TestChannelPolicy.h"
#include "Platform/Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QObject>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <chrono>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace ferrick::app {

namespace {

namespace stalls = core::MainThreadStalls;

const platform::Logger &watchLog()
{
    static const platform::Logger logger(QStringLiteral("app.ferrick"), QStringLiteral("app.mainthreadwatch"));
    return logger;
}

qint64 cpuMsOf(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

namespace waits = core::MainThreadWaits;

/// The first line of a small file of /proc, without its line feed; empty when unreadable.
QString firstLineOf(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::array<char, 512> buffer{};
    const ssize_t got = ::read(fd, buffer.data(), buffer.size() - 1);
    ::close(fd);
    if (got <= 0)
        return {};
    QByteArray text(buffer.data(), got);
    const qsizetype end = text.indexOf('\n');
    if (end >= 0)
        text.truncate(end);
    return QString::fromLocal8Bit(text);
}

/// How long the thread `tid` has waited, ready to run, for a processor
/// (the second figure of its schedstat, in ns), in ms; 0 when unreadable.
qint64 queuedMsOf(pid_t tid)
{
    const QStringList figures =
        firstLineOf("/proc/self/task/" + QByteArray::number(tid) + "/schedstat").split(QLatin1Char(' '));
    return figures.size() >= 2 ? figures.at(1).toLongLong() / 1'000'000 : 0;
}

/// A connected local socket's peer: its address ("@name" for an abstract
/// one) and process, as far as the system tells. Asking (getpeername,
/// SO_PEERCRED) leaves the socket as it is.
struct SocketPeer {
    QString address;
    pid_t pid = 0;
};

SocketPeer peerOf(int fd)
{
    SocketPeer peer;
    sockaddr_un address{};
    socklen_t addressLength = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &addressLength) == 0 && address.sun_family == AF_UNIX
        && addressLength > offsetof(sockaddr_un, sun_path)) {
        const size_t pathLength = addressLength - offsetof(sockaddr_un, sun_path);
        if (address.sun_path[0] == '\0') // an abstract address
            peer.address = QLatin1Char('@') + QString::fromLocal8Bit(address.sun_path + 1, qsizetype(pathLength) - 1);
        else
            peer.address = QString::fromLocal8Bit(address.sun_path, qsizetype(strnlen(address.sun_path, pathLength)));
    }
    ucred credentials{};
    socklen_t credentialsLength = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &credentialsLength) == 0 && credentials.pid > 0)
        peer.pid = credentials.pid;
    return peer;
}

/// How long the process `pid`'s main thread has waited, ready to run, for a
/// processor, in ms; 0 when unreadable.
qint64 processQueuedMs(pid_t pid)
{
    if (pid <= 0)
        return 0;
    const QStringList figures =
        firstLineOf("/proc/" + QByteArray::number(pid) + "/schedstat").split(QLatin1Char(' '));
    return figures.size() >= 2 ? figures.at(1).toLongLong() / 1'000'000 : 0;
}

/// The display server's process: the peer of the program's connection to a
/// local X socket; 0 while none is open.
pid_t displayServerPid()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 0;
    pid_t found = 0;
    while (const dirent *entry = ::readdir(folder)) {
        bool number = false;
        const int fd = QByteArray(entry->d_name).toInt(&number);
        if (!number || fd == ::dirfd(folder))
            continue;
        const SocketPeer peer = peerOf(fd);
        if (peer.address.contains(QLatin1String("/.X11-unix/X")) && peer.pid > 0) {
            found = peer.pid;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

/// Where the program's descriptor `fd` leads: its link, and for a connected
/// local socket the peer's address and command name. Asking about a socket
/// (getpeername, SO_PEERCRED) leaves it as it is.
waits::FdTarget targetOf(int fd)
{
    waits::FdTarget target;
    target.fd = fd;
    std::array<char, 4096> link{};
    const QByteArray linkPath = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(linkPath.constData(), link.data(), link.size() - 1);
    if (length <= 0)
        return target;
    target.link = QString::fromLocal8Bit(link.data(), length);
    if (!target.link.startsWith(QLatin1String("socket:")))
        return target;
    const SocketPeer peer = peerOf(fd);
    target.peer = peer.address;
    if (peer.pid > 0)
        target.peerProcess = firstLineOf("/proc/" + QByteArray::number(peer.pid) + "/comm");
    return target;
}

/// The descriptors the call `syscall` waits on, resolved: a poll's array is
/// read through process_vm_readv, which fails rather than faults should the
/// call have returned and its memory gone meanwhile.
void resolveDescriptors(const QString &syscall, QList<int> &polled, QList<waits::FdTarget> &targets)
{
    QList<int> fds = waits::descriptorsNamed(syscall);
    const waits::PollArray array = waits::pollArray(syscall);
    constexpr quint64 mostPolled = 256;
    if (array.count > 0 && array.count <= mostPolled) {
        std::vector<pollfd> entries(array.count);
        const size_t bytes = entries.size() * sizeof(pollfd);
        iovec local{entries.data(), bytes};
        iovec remote{reinterpret_cast<void *>(quintptr(array.address)), bytes};
        if (::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == ssize_t(bytes)) {
            for (const pollfd &entry : entries) {
                if (entry.fd < 0)
                    continue;
                polled.append(entry.fd);
                if (!fds.contains(entry.fd))
                    fds.append(entry.fd);
            }
        }
    }
    for (const int fd : fds)
        targets.append(targetOf(fd));
}

/// The lowest and highest address of the main thread's stack ("[stack]" in
/// /proc/self/maps); 0, 0 when not found.
std::pair<quint64, quint64> mainStack()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {0, 0};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.endsWith("[stack]"))
            continue;
        const QByteArray range = line.left(line.indexOf(' '));
        const qsizetype dash = range.indexOf('-');
        bool lowOk = false, highOk = false;
        const quint64 low = range.left(dash).toULongLong(&lowOk, 16);
        const quint64 high = range.mid(dash + 1).toULongLong(&highOk, 16);
        if (lowOk && highOk)
            return {low, high};
    }
    return {0, 0};
}

/// One look at the thread `tid` of this process (the main thread, whose stack
/// is [stackLow, stackHigh)): the call it sits in, where it sleeps, and what
/// the descriptors it waits on lead to. While it waits on a futex in its own
/// stack, the other threads that wait on descriptors are looked at too
/// (all but `self`, the watch's own thread).
waits::Sample lookAt(pid_t tid, pid_t self, quint64 stackLow, quint64 stackHigh)
{
    waits::Sample sample;
    const QByteArray task = "/proc/self/task/" + QByteArray::number(tid);
    sample.syscall = firstLineOf(task + "/syscall");
    sample.wchan = firstLineOf(task + "/wchan");
    sample.stackLow = stackLow;
    sample.stackHigh = stackHigh;
    resolveDescriptors(sample.syscall, sample.polled, sample.targets);
    if (!waits::waitsInOwnStack(sample.syscall, stackLow, stackHigh))
        return sample;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : tasks) {
        const pid_t other = pid_t(entry.toInt());
        if (other == tid || other == self || other <= 0)
            continue;
        const QByteArray otherTask = "/proc/self/task/" + QByteArray::number(other);
        waits::ThreadLook look;
        look.syscall = firstLineOf(otherTask + "/syscall");
        if (waits::descriptorsNamed(look.syscall).isEmpty() && waits::pollArray(look.syscall).count == 0)
            continue;
        look.name = firstLineOf(otherTask + "/comm");
        resolveDescriptors(look.syscall, look.polled, look.targets);
        sample.others.append(look);
    }
    return sample;
}

} // namespace

std::unique_ptr<MainThreadWatch> MainThreadWatch::startIfAsked(const platform::ApplicationBundle &bundle)
{
    if (!core::TestChannelPolicy::allowedInThisBuild(bundle))
        return nullptr;
    const QString path = qEnvironmentVariable(stalls::logVariable);
    if (path.isEmpty())
        return nullptr;
    Options options;
    options.path = path;
    options.databasePath = qEnvironmentVariable(core::MainThreadDatabaseUses::logVariable);
    return std::make_unique<MainThreadWatch>(WatchedApplication::instance(), options);
}

MainThreadWatch::MainThreadWatch(WatchedApplication *application, Options options)
    : m_options(std::move(options))
    , m_application(application)
    , m_deliveries(std::make_unique<MainThreadDeliveries>())
    , m_answerer(std::make_unique<QObject>())
    , m_pid(::getpid())
    , m_mainThreadId(pid_t(::syscall(SYS_gettid)))
{
    m_answerer->setObjectName(QStringLiteral("main-thread watch"));
    m_hasMainThreadClock = pthread_getcpuclockid(pthread_self(), &m_mainThreadClock) == 0;
    std::tie(m_mainStackLow, m_mainStackHigh) = mainStack();
    if (!m_options.databasePath.isEmpty())
        m_databaseRecorder = std::make_unique<MainThreadDatabaseRecorder>(m_options.databasePath, m_deliveries.get());
    if (QCoreApplication *app = QCoreApplication::instance()) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_answerer.get(), [this] {
            qint64 expected = 0;
            m_quitAtMs.compare_exchange_strong(expected, nowMs());
            // The quit's last writes are waited for by design.
            if (m_databaseRecorder)
                m_databaseRecorder->disarm();
        });
    }
    if (m_application)
        m_application->setDeliveryObserver(m_deliveries.get());
    m_answeredAtMs.store(nowMs());
    m_thread = std::thread([this] { run(); });
}

MainThreadWatch::~MainThreadWatch()
{
    {
        const std::lock_guard lock(m_stopMutex);
        m_stopping = true;
    }
    m_stopWake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_databaseRecorder.reset();
    if (m_application)
        m_application->setDeliveryObserver(nullptr);
    // Heartbeats still queued for the answerer go with it.
    m_answerer.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

void MainThreadWatch::markLaunched()
{
    m_launched.store(true);
    if (m_databaseRecorder && m_quitAtMs.load() == 0)
        m_databaseRecorder->arm();
}

qint64 MainThreadWatch::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 MainThreadWatch::mainThreadCpuMs() const
{
    return m_hasMainThreadClock ? cpuMsOf(m_mainThreadClock) : 0;
}

void MainThreadWatch::answer(qint64 sequence)
{
    m_answeredAtMs.store(nowMs());
    m_answeredCpuMs.store(cpuMsOf(CLOCK_THREAD_CPUTIME_ID));
    m_answeredSequence.store(sequence);
}

void MainThreadWatch::write(const stalls::Stall &stall)
{
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_options.path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            watchLog().error(QStringLiteral("cannot write main-thread stalls to %1").arg(m_options.path));
            return;
        }
    }
    // One write per record: with O_APPEND, lines of several processes never interleave.
    const QByteArray text = stalls::line(stall);
    if (::write(m_fd, text.constData(), size_t(text.size())) != text.size())
        watchLog().error(QStringLiteral("a main-thread stall record was not written whole"));
}

/// The heartbeat under way: posted at `postedAtMs`, not answered yet.
struct MainThreadWatch::Ping {
    qint64 sequence = 0;
    qint64 postedAtMs = 0;
    qint64 postedCpuMs = 0;
    qint64 postedQueuedMs = 0;
    qint64 postedDisplayQueuedMs = 0;
    stalls::Phase phase = stalls::Phase::StartUp;
    /// What the main thread was delivering when first seen late.
    std::optional<stalls::Delivery> delivery;
    /// The stall's number once it has one (it passed the threshold).
    int stallId = 0;
    qint64 writtenAtMs = 0;
    /// The looks at the main thread while late: how many gave each kind of
    /// wait, and the last line of each.
    std::map<core::MainThreadWaits::Kind, int> waitLooks;
    std::map<core::MainThreadWaits::Kind, QString> waitDetails;
    int looks = 0;
};

void MainThreadWatch::run()
{
    const pid_t watchThreadId = pid_t(::syscall(SYS_gettid));
    int lastStallId = 0;
    qint64 nextSequence = 1;
    // Looked for until the toolkit's display connection is open.
    pid_t displayServer = 0;
    int displayLooksLeft = 100;
    std::optional<Ping> ping;

    const auto record = [&](const Ping &p, qint64 ms, qint64 cpuMs, bool ended) {
        stalls::Stall stall;
        stall.pid = m_pid;
        stall.id = p.stallId;
        stall.phase = p.phase;
        stall.ms = ms;
        stall.cpuMs = std::max<qint64>(0, cpuMs);
        stall.queuedMs = std::max<qint64>(0, queuedMsOf(m_mainThreadId) - p.postedQueuedMs);
        stall.displayQueuedMs = std::max<qint64>(0, processQueuedMs(displayServer) - p.postedDisplayQueuedMs);
        stall.ended = ended;
        stall.delivery = p.delivery.value_or(stalls::Delivery{});
        // The commonest answer; on a tie, the first kind in order.
        const auto commonest = std::max_element(p.waitLooks.begin(), p.waitLooks.end(),
                                                [](const auto &a, const auto &b) { return a.second < b.second; });
        if (commonest != p.waitLooks.end()) {
            stall.wait = waits::kindName(commonest->first);
            stall.waitDetail = p.waitDetails.at(commonest->first);
            stall.waitLooks = commonest->second;
            stall.looks = p.looks;
        }
        write(stall);
    };

    // The heartbeat under way was answered: a late answer ends a stall.
    const auto takeAnswer = [&] {
        if (!ping || m_answeredSequence.load() != ping->sequence)
            return;
        const qint64 ms = m_answeredAtMs.load() - ping->postedAtMs;
        if (ms >= m_options.recordThresholdMs) {
            if (ping->stallId == 0)
                ping->stallId = ++lastStallId;
            record(*ping, ms, m_answeredCpuMs.load() - ping->postedCpuMs, true);
        }
        ping.reset();
    };

    for (;;) {
        {
            // A late heartbeat is looked after more often, so a short stall gets several looks.
            const bool looking = ping && nowMs() - ping->postedAtMs >= m_options.lookAfterMs;
            const qint64 waitMs = looking ? std::min(m_options.lookEveryMs, m_options.heartbeatMs) : m_options.heartbeatMs;
            std::unique_lock lock(m_stopMutex);
            if (m_stopWake.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_stopping; }))
                break;
        }
        const qint64 now = nowMs();
        takeAnswer();

        if (!ping) {
            Ping next;
            next.sequence = nextSequence++;
            next.postedAtMs = now;
            next.postedCpuMs = mainThreadCpuMs();
            next.postedQueuedMs = queuedMsOf(m_mainThreadId);
            if (displayServer == 0 && displayLooksLeft > 0) {
                --displayLooksLeft;
                displayServer = displayServerPid();
            }
            next.postedDisplayQueuedMs = processQueuedMs(displayServer);
            next.phase = stalls::phaseOf(m_launched.load(), m_quitAtMs.load() != 0);
            ping = next;
            const qint64 sequence = next.sequence;
            QMetaObject::invokeMethod(m_answerer.get(), [this, sequence] { answer(sequence); }, Qt::QueuedConnection);
            continue;
        }

        // The quit runs its teardown without the loop: what was left of a
        // running stall ends where the quit began, and the rest is the quit's.
        const qint64 quitAt = m_quitAtMs.load();
        if (quitAt != 0 && ping->phase != stalls::Phase::Quitting) {
            const qint64 ms = quitAt - ping->postedAtMs;
            if (ms >= m_options.recordThresholdMs) {
                if (ping->stallId == 0)
                    ping->stallId = ++lastStallId;
                record(*ping, ms, mainThreadCpuMs() - ping->postedCpuMs, true);
            }
            Ping quitting;
            quitting.sequence = ping->sequence;
            quitting.postedAtMs = std::max(quitAt, ping->postedAtMs);
            quitting.postedCpuMs = mainThreadCpuMs();
            quitting.postedQueuedMs = queuedMsOf(m_mainThreadId);
            quitting.postedDisplayQueuedMs = processQueuedMs(displayServer);
            quitting.phase = stalls::Phase::Quitting;
            ping = quitting;
        }

        const qint64 late = now - ping->postedAtMs;
        if (late >= m_options.lookAfterMs) {
            const waits::Wait wait =
                waits::classify(lookAt(m_mainThreadId, watchThreadId, m_mainStackLow, m_mainStackHigh));
            ++ping->waitLooks[wait.kind];
            ping->waitDetails[wait.kind] = wait.detail;
            ++ping->looks;
        }
        if (!ping->delivery) {
            const stalls::Delivery delivery = m_deliveries->current();
            if (delivery.depth > 0 || late >= m_options.recordThresholdMs)
                ping->delivery = delivery;
        }
        if (late >= m_options.recordThresholdMs
            && (ping->stallId == 0 || now - ping->writtenAtMs >= m_options.ongoingRewriteMs)) {
            if (ping->stallId == 0)
                ping->stallId = ++lastStallId;
            ping->writtenAtMs = now;
            record(*ping, late, mainThreadCpuMs() - ping->postedCpuMs, false);
        }
    }

    // A stall going on as the watch ends is written as ended here.
    takeAnswer();
    if (ping && ping->stallId != 0)
        record(*ping, nowMs() - ping->postedAtMs, mainThreadCpuMs() - ping->postedCpuMs, true);
}

} // namespace ferrick::app
