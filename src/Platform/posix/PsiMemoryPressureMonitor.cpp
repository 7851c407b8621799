/*
 * Watches memory pressure on a thread of its own and tells observers through the main queue. The
 * first observeRise() starts run(), which tries a kernel trigger and falls back to periodic
 * reading when none can be armed. Both loops also poll `m_wakeFd`, through which the destructor
 * stops them. report() is the single way from the watching thread to the observers.
 */
#include "Platform/posix/PsiMemoryPressureMonitor.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrick::platform {

namespace {
constexpr char trigger[] = "some 150000 2000000";

Logger log()
{
    return Logger("app.ferrick", "power.memory");
}
} // namespace

PsiMemoryPressureMonitor::PsiMemoryPressureMonitor(MainQueue &mainQueue, QString path, int readIntervalMs)
    : m_mainQueue(mainQueue)
    , m_path(std::move(path))
    , m_readIntervalMs(readIntervalMs)
    , m_self(std::make_shared<PsiMemoryPressureMonitor *>(this))
{
}

PsiMemoryPressureMonitor::~PsiMemoryPressureMonitor()
{
    m_self.reset();
    if (m_thread.joinable()) {
        // The eventfd is never read, so once written it stays readable: the wake-up is not lost if
        // the thread is not yet in poll(). The descriptor is closed only after the join, since the
        // thread polls it until then.
        const std::uint64_t one = 1;
        (void)::write(m_wakeFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

core::Subscription PsiMemoryPressureMonitor::observeRise(std::function<void()> handler)
{
    auto subscription = m_rise.connect(std::move(handler));
    // A thread that has ended by itself is still joinable and is not started again. When eventfd()
    // fails no thread starts, and the next observer tries again.
    if (!m_thread.joinable()) {
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd >= 0)
            m_thread = std::thread([this] { run(); });
    }
    return subscription;
}

std::optional<double> PsiMemoryPressureMonitor::someAverage10(const QByteArray &text)
{
    // For "some avg10=12.34 avg60=5.00" the result is 12.34. The "full" line is skipped, and a
    // number that does not parse counts as absent.
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith("some "))
            continue;
        for (const QByteArray &field : line.split(' ')) {
            if (!field.startsWith("avg10="))
                continue;
            bool ok = false;
            const double value = field.mid(6).toDouble(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

bool PsiMemoryPressureMonitor::isRise(std::optional<double> previous, double current, double threshold)
{
    // Only the crossing counts: 9.9 then 10 is a rise, 12 then 15 is not. Without a previous
    // reading, a value already at the threshold is reported.
    return current >= threshold && (!previous || *previous < threshold);
}

void PsiMemoryPressureMonitor::report()
{
    // Handlers run on the main queue, not on the watching thread. The weak pointer turns a report
    // still queued when the monitor is gone into a no-op.
    m_mainQueue.post([weak = std::weak_ptr<PsiMemoryPressureMonitor *>(m_self)] {
        if (auto self = weak.lock())
            (*self)->m_rise.emit();
    });
}

void PsiMemoryPressureMonitor::run()
{
    if (!watchWithTrigger())
        watchByReading();
}

bool PsiMemoryPressureMonitor::watchWithTrigger()
{
    const QByteArray path = QFile::encodeName(m_path);
    // Arming writes to the file, so it must open for writing; where that is refused, run() falls
    // back to reading.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only the kernel's pressure file arms a trigger; any other file would
    // report itself ready at every poll.
    constexpr long procSuperMagic = 0x9fa0;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0 || fs.f_type != procSuperMagic) {
        ::close(fd);
        return false;
    }
    // The terminating zero is written along with the trigger text.
    if (::write(fd, trigger, std::strlen(trigger) + 1) < 0) {
        ::close(fd);
        return false;
    }
    log().info(QStringLiteral("watching memory pressure with a kernel trigger"));
    for (;;) {
        pollfd fds[2] = {{fd, POLLPRI, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Ends on the destructor's wake-up or on an error; a descriptor in error would make each
        // further poll() return at once. The result is still true, so run() does not start
        // reading.
        if (ready < 0 || (fds[1].revents & POLLIN) || (fds[0].revents & (POLLERR | POLLNVAL)))
            break;
        if (fds[0].revents & POLLPRI)
            report();
    }
    ::close(fd);
    return true;
}

void PsiMemoryPressureMonitor::watchByReading()
{
    QFile probe(m_path);
    if (!probe.exists()) {
        log().info(QStringLiteral("%1 is missing — memory pressure is not reported").arg(m_path));
        return;
    }
    log().info(QStringLiteral("watching memory pressure by reading %1 every 2 s").arg(m_path));
    std::optional<double> previous;
    for (;;) {
        // Opened afresh each round, so each read starts at the top and gets current figures. A
        // failed read keeps the previous value for the next comparison.
        QFile file(m_path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            if (const auto current = someAverage10(file.read(4096))) {
                if (isRise(previous, *current))
                    report();
                previous = current;
            }
        }
        pollfd wake {m_wakeFd, POLLIN, 0};
        // This wait is also the pause between readings: 0 means the interval has passed, anything
        // else but an interruption ends the thread.
        const int ready = ::poll(&wake, 1, m_readIntervalMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return;
    }
}

} // namespace ferrick::platform
