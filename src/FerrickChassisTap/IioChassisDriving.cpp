/*
 * Finds an accelerometer among the sysfs devices and streams its readings in g to a callback on
 * the main thread. open() picks the device, wake() starts a thread that runs a ReadLoop, and
 * park() signals its eventfd and joins it. The loop sets a sampling rate, then reads scans from
 * the device buffer, or polls the raw sysfs values if the buffer cannot be used. Both ways hand
 * samples to a mutex-guarded Inbox, which a task posted to the main queue drains. Dropping or
 * replacing the inbox is what cancels deliveries still queued.
 */
#include "FerrickChassisTap/IioChassisDriving.h"

#include "FerrickChassisTap/IioScanLayout.h"

#include "Platform/Logger.h"
#include "Platform/MainQueue.h"
#include "Platform/posix/FileDescriptor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace ferrick::chassistap {

namespace {

constexpr double standardGravity = 9.80665;
/// Scans asked of the buffer at a time; small, so the readings stay current.
constexpr int bufferLength = 128;
/// The most bytes a sysfs value of ours takes.
constexpr int valueBytes = 64;

const platform::Logger &logger()
{
    static const platform::Logger log(QStringLiteral("app.ferrick"), QStringLiteral("chassistap.iio"));
    return log;
}

double monotonicSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

/// Opens a sysfs value that must be a regular file: a named pipe or a device
/// where a value belongs is refused, so a read never blocks.
platform::FileDescriptor openValue(const QString &path, int flags)
{
    // O_NONBLOCK matters at the open itself: opening a pipe that has no writer would otherwise
    // wait before fstat could refuse it. O_NOCTTY keeps a terminal from becoming the controlling
    // one.
    platform::FileDescriptor fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info{};
    if (fd.isValid() && (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)))
        return platform::FileDescriptor();
    return fd;
}

std::optional<QByteArray> readValue(int fd)
{
    char bytes[valueBytes];
    // Reading at offset 0 ignores the file position, so pollValues() can ask the same open
    // descriptor for a fresh value each round.
    const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
    if (got < 0)
        return std::nullopt;
    return QByteArray(bytes, int(got)).trimmed();
}

std::optional<QByteArray> readValue(const QString &path)
{
    const platform::FileDescriptor fd = openValue(path, O_RDONLY);
    if (!fd.isValid())
        return std::nullopt;
    return readValue(fd.get());
}

bool writeValue(const QString &path, const QByteArray &value)
{
    // Truncation matters where the value is an ordinary file: writing 50 over 100 would otherwise
    // leave 500. A short write counts as a failure.
    const platform::FileDescriptor fd = openValue(path, O_WRONLY | O_TRUNC);
    return fd.isValid() && ::write(fd.get(), value.constData(), size_t(value.size())) == value.size();
}

std::optional<double> readNumber(const QString &path)
{
    const std::optional<QByteArray> text = readValue(path);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

/// The rates a `…_available` value lists: plain numbers, or "[low step high]".
std::vector<double> parseRates(const QByteArray &text)
{
    std::vector<double> rates;
    QString list = QString::fromLatin1(text);
    list.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const QStringList words = list.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // For "[10 5 100]" the words are 10, 5 and 100; the middle one is skipped, which leaves the
    // two ends, 10 and 100, as candidates.
    const bool range = text.trimmed().startsWith('[');
    for (int i = 0; i < words.size(); ++i) {
        if (range && i == 1)
            continue; // the step of a range
        bool ok = false;
        const double rate = words[i].toDouble(&ok);
        if (ok && std::isfinite(rate) && rate > 0)
            rates.push_back(rate);
    }
    return rates;
}

/// The highest rate at most `wanted`; the lowest when all are higher.
std::optional<double> chooseRate(std::vector<double> rates, double wanted)
{
    if (rates.empty())
        return std::nullopt;
    std::sort(rates.begin(), rates.end());
    std::optional<double> chosen;
    // In ascending order the last match wins: from 25, 50, 100 and 200, a wanted 120 gives 100,
    // while a wanted 10 falls back to 25. The small tolerance admits a rate that is higher only by
    // rounding.
    for (const double rate : rates)
        if (rate <= wanted + 1e-6)
            chosen = rate;
    return chosen ? chosen : rates.front();
}

QByteArray rateText(double rate)
{
    return QByteArray::number(rate, 'f', rate == std::floor(rate) ? 0 : 3);
}

/// How an axis' raw value becomes g.
struct AxisConversion {
    double scale = 1;
    double offset = 0;
    // The offset is added before scaling to m/s²: with offset 0 and scale 0.00980665, a raw 1000
    // is 9.80665 m/s², or 1 g.
    double toG(double raw) const { return (raw + offset) * scale / standardGravity; }
};

AxisConversion conversion(const QString &device, char axis)
{
    const QString perAxis = QStringLiteral("in_accel_%1_").arg(QLatin1Char(axis));
    AxisConversion result;
    // An axis' own value wins over the one shared by the axes; if neither can be read, the
    // defaults of scale 1 and offset 0 stand.
    const auto number = [&](const QString &suffix) {
        if (const auto value = readNumber(device + QLatin1Char('/') + perAxis + suffix))
            return value;
        return readNumber(device + QStringLiteral("/in_accel_") + suffix);
    };
    if (const auto scale = number(QStringLiteral("scale")))
        result.scale = *scale;
    if (const auto offset = number(QStringLiteral("offset")))
        result.offset = *offset;
    return result;
}

} // namespace

/// Readings on their way from the reader thread to the main thread.
struct IioChassisDriving::Inbox {
    std::mutex mutex;
    std::vector<ChassisAccelSample> samples;
    // True while a drain task is queued, so that the reader does not post a second one.
    bool posted = false;
};

/// The reader thread and how to stop it.
struct IioChassisDriving::Reader {
    // An eventfd that park() writes and nobody reads, so it stays readable and later polls still
    // see the stop. The thread only borrows its number, so it must stay open until the join.
    platform::FileDescriptor stop;
    std::thread thread;
};

namespace {

/// Why the buffer was not used when another reader has it on.
const QString bufferInUse = QStringLiteral("in use");

/// What the reader thread needs; it owns the descriptors it opens.
class ReadLoop
{
public:
    using Deliver = std::function<void(std::vector<ChassisAccelSample>)>;

    ReadLoop(QString device, QString node, double wantedRate, int stopFd, Deliver deliver,
             std::function<void()> heldElsewhere)
        : m_device(std::move(device))
        , m_node(std::move(node))
        , m_wantedRate(wantedRate)
        , m_stopFd(stopFd)
        , m_deliver(std::move(deliver))
        , m_heldElsewhere(std::move(heldElsewhere))
    {
    }

    void run()
    {
        // Conversions and rate come first, because both ways of reading depend on them, the rate
        // through period().
        m_axes[0] = conversion(m_device, 'x');
        m_axes[1] = conversion(m_device, 'y');
        m_axes[2] = conversion(m_device, 'z');
        applyRate();
        QString bufferFailure;
        if (!readBuffer(&bufferFailure)) {
            if (!bufferFailure.isEmpty())
                logger().info(QStringLiteral("%1: no buffer (%2); reading the values").arg(m_node, bufferFailure));
            // Polling starts only when the buffer never ran. A buffer that was stopped or that
            // ended makes readBuffer() return true, and the rate is restored straight away.
            pollValues(bufferFailure == bufferInUse);
        }
        restoreRate();
    }

private:
    QString path(const QString &name) const { return m_device + QLatin1Char('/') + name; }

    bool stopRequested() const
    {
        pollfd fd{m_stopFd, POLLIN, 0};
        return ::poll(&fd, 1, 0) > 0;
    }

    /// Asks for the highest listed rate up to the wanted one; the rate the device keeps.
    void applyRate()
    {
        // The accelerometer's own rate is tried before the device-wide one. The first file that
        // can be read settles the matter, even if its rate stays unchanged.
        for (const char *name : {"in_accel_sampling_frequency", "sampling_frequency"}) {
            const QString file = path(QLatin1String(name));
            const std::optional<QByteArray> current = readValue(file);
            if (!current)
                continue;
            bool ok = false;
            const double rate = current->toDouble(&ok);
            m_deviceRate = ok && rate > 0 ? std::optional<double>(rate) : std::nullopt;
            const std::optional<QByteArray> available = readValue(file + QStringLiteral("_available"));
            const std::optional<double> chosen =
                available ? chooseRate(parseRates(*available), m_wantedRate) : std::nullopt;
            // Written only if it differs from the current rate, and remembered only if the write
            // succeeded, so restoreRate() has nothing to undo when nothing was changed here.
            if (chosen && (!m_deviceRate || std::abs(*chosen - *m_deviceRate) > 1e-3) && writeValue(file, rateText(*chosen))) {
                m_rateFile = file;
                m_originalRate = *current;
                m_deviceRate = chosen;
            }
            return;
        }
    }

    void restoreRate()
    {
        if (!m_rateFile.isEmpty())
            writeValue(m_rateFile, m_originalRate);
    }

    double period() const
    {
        // The slower of the two rates counts: a device at 62.5 Hz with 100 wanted gives 16 ms. The
        // floor of 1 Hz rules out a division by zero and caps the period at one second.
        const double rate = m_deviceRate ? std::min(*m_deviceRate, m_wantedRate) : m_wantedRate;
        return 1.0 / std::max(rate, 1.0);
    }

    /// Waits until `deadline` (monotonic seconds) or a stop; false on a stop.
    bool sleepUntil(double deadline) const
    {
        const double wait = std::max(0.0, deadline - monotonicSeconds());
        timespec timeout{time_t(wait), long((wait - std::floor(wait)) * 1e9)};
        pollfd fd{m_stopFd, POLLIN, 0};
        for (;;) {
            const int ready = ::ppoll(&fd, 1, &timeout, nullptr);
            if (ready == 0)
                return true;
            if (ready > 0)
                return false;
            // Any other failure is treated as a stop, so that a wait that keeps failing cannot
            // turn into a busy loop.
            if (errno != EINTR)
                return false;
        }
    }

    /// `bufferHeld`: another reader has the buffer on, so a driver that
    /// refuses the first values means the device is in use, not missing.
    void pollValues(bool bufferHeld)
    {
        platform::FileDescriptor values[3];
        const char axes[3] = {'x', 'y', 'z'};
        for (int i = 0; i < 3; ++i) {
            values[i] = openValue(path(QStringLiteral("in_accel_%1_raw").arg(QLatin1Char(axes[i]))), O_RDONLY);
            if (!values[i].isValid()) {
                logger().notice(QStringLiteral("%1: cannot read the acceleration values").arg(m_device));
                return;
            }
        }
        double next = monotonicSeconds();
        for (bool first = true;; first = false) {
            double raw[3];
            for (int i = 0; i < 3; ++i) {
                const std::optional<QByteArray> text = readValue(values[i].get());
                bool ok = false;
                // ok stays false when the read itself failed, so the checks below cover both an
                // unreadable value and text that is not an integer.
                raw[i] = text ? double(text->toLongLong(&ok)) : 0;
                // Only a failure in the first round can mean that the device is held. Once a full
                // round has been read, a failure means the values stopped.
                if (!ok && first && bufferHeld) {
                    logger().notice(QStringLiteral("%1: in use by another reader").arg(m_device));
                    m_heldElsewhere();
                    return;
                }
                if (!ok) {
                    logger().notice(QStringLiteral("%1: the acceleration values stopped reading").arg(m_device));
                    return;
                }
            }
            m_deliver({{m_axes[0].toG(raw[0]), m_axes[1].toG(raw[1]), m_axes[2].toG(raw[2]), monotonicSeconds()}});
            // Moving the deadline on by one period, rather than sleeping for a fixed time, keeps
            // the time spent reading from adding to the interval.
            next += period();
            // A thread held up for long starts afresh instead of reading a burst to catch up.
            if (next < monotonicSeconds() - 0.1)
                next = monotonicSeconds();
            if (!sleepUntil(next))
                return;
        }
    }

    /// The enabled channels of the buffer after switching on the three axes
    /// and the timestamp; remembers what it switched on.
    std::optional<IioScanLayout> enableChannels(QString *failure)
    {
        const QDir elements(path(QStringLiteral("scan_elements")));
        std::vector<IioScanLayout::Channel> channels;
        for (const QString &enable : elements.entryList({QStringLiteral("*_en")}, QDir::Files | QDir::System)) {
            const QString name = enable.chopped(3);
            const bool ours = name == QLatin1String("in_accel_x") || name == QLatin1String("in_accel_y")
                || name == QLatin1String("in_accel_z") || name == QLatin1String("in_timestamp");
            // Channels that were already on are kept: they take up bytes in each scan, so the
            // layout must include them to place the axes correctly.
            const std::optional<QByteArray> state = readValue(elements.filePath(enable));
            bool on = state && *state == "1";
            if (!on && ours) {
                if (!writeValue(elements.filePath(enable), "1")) {
                    *failure = QStringLiteral("cannot switch on %1").arg(name);
                    return std::nullopt;
                }
                // Recorded only after a successful write, so switchBackOff() does not touch
                // channels that were on before.
                m_switchedOn.append(elements.filePath(enable));
                on = true;
            }
            if (!on)
                continue;
            // An enabled channel of unknown size or position would make the offsets of others
            // unknown as well, so the whole buffer is given up.
            const std::optional<QByteArray> typeText = readValue(elements.filePath(name + QStringLiteral("_type")));
            const std::optional<double> index = readNumber(elements.filePath(name + QStringLiteral("_index")));
            const std::optional<IioChannelType> type =
                typeText ? IioChannelType::parse(QString::fromLatin1(*typeText)) : std::nullopt;
            if (!type || !index) {
                *failure = QStringLiteral("unreadable layout of %1").arg(name);
                return std::nullopt;
            }
            channels.push_back({name, int(*index), *type, 0});
        }
        IioScanLayout layout(std::move(channels));
        for (const char *axis : {"in_accel_x", "in_accel_y", "in_accel_z"})
            if (!layout.channel(QLatin1String(axis))) {
                *failure = QStringLiteral("no %1 in the buffer").arg(QLatin1String(axis));
                return std::nullopt;
            }
        return layout;
    }

    void switchBackOff()
    {
        // The buffer goes off first, since the kernel refuses changes to the channels while it
        // runs. Both steps cover only what this loop switched on.
        if (m_bufferEnabled)
            writeValue(path(QStringLiteral("buffer/enable")), "0");
        for (const QString &enable : m_switchedOn)
            writeValue(enable, "0");
        m_switchedOn.clear();
        m_bufferEnabled = false;
    }

    /// Reads scans from the buffer until a stop; false when the buffer could
    /// not be used at all (`failure` says why, empty when there is none).
    bool readBuffer(QString *failure)
    {
        // No failure text here: a device without a buffer is an ordinary case, and run() goes on
        // to polling without logging it.
        if (!QFileInfo::exists(path(QStringLiteral("scan_elements"))))
            return false;
        // Opened before any buffer setting is changed, so a node that cannot be opened leaves
        // nothing to switch back.
        const platform::FileDescriptor node(
            ::open(QFile::encodeName(m_node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!node.isValid()) {
            *failure = QString::fromLocal8Bit(::strerror(errno));
            return false;
        }
        const std::optional<QByteArray> enabled = readValue(path(QStringLiteral("buffer/enable")));
        if (!enabled || *enabled != "0") {
            // Another reader (a sensor service) has it: leave it alone.
            *failure = enabled ? bufferInUse : QStringLiteral("no buffer/enable");
            return false;
        }
        const std::optional<IioScanLayout> layout = enableChannels(failure);
        if (!layout) {
            switchBackOff();
            return false;
        }
        // The length has to be set before the buffer is switched on, as the kernel does not change
        // it on a running buffer. The result is ignored: if the length is refused, reading goes on
        // with the one in place.
        writeValue(path(QStringLiteral("buffer/length")), QByteArray::number(bufferLength));
        if (!writeValue(path(QStringLiteral("buffer/enable")), "1")) {
            *failure = QStringLiteral("cannot switch the buffer on");
            switchBackOff();
            return false;
        }
        m_bufferEnabled = true;
        const std::optional<QByteArray> clock = readValue(path(QStringLiteral("current_timestamp_clock")));
        // Stamps on another clock could not be compared with monotonicSeconds(), so they are
        // ignored and the times are estimated from the period instead.
        const IioScanLayout::Channel *stamp =
            clock && *clock == "monotonic" ? layout->channel(QStringLiteral("in_timestamp")) : nullptr;
        const IioScanLayout::Channel *axes[3] = {layout->channel(QStringLiteral("in_accel_x")),
                                                 layout->channel(QStringLiteral("in_accel_y")),
                                                 layout->channel(QStringLiteral("in_accel_z"))};
        const int scanBytes = layout->scanBytes();
        QByteArray bytes(scanBytes * 32, Qt::Uninitialized);
        int filled = 0;
        pollfd fds[2] = {{m_stopFd, POLLIN, 0}, {node.get(), POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0 || (fds[0].revents & POLLIN))
                break;
            if (!(fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // Appends behind an incomplete scan left from the round before. Less than one scan
            // ever remains, and the array holds 32, so there is room.
            const ssize_t got = ::read(node.get(), bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            // Zero means the end of the data. Like an error, it ends the reading for good, since
            // run() does not poll after a true result.
            if (got <= 0) {
                logger().notice(QStringLiteral("%1: the buffer ended").arg(m_node));
                break;
            }
            filled += int(got);
            const int scans = filled / scanBytes;
            const double now = monotonicSeconds();
            std::vector<ChassisAccelSample> samples;
            samples.reserve(std::size_t(scans));
            // Where times are estimated, the newest scan gets the time of the read: three scans at
            // 100 Hz land at now - 0.02, now - 0.01 and now.
            for (int i = 0; i < scans; ++i) {
                const char *scan = bytes.constData() + i * scanBytes;
                // Without the device's own monotonic stamps, scans read together are spread back by the period.
                const double t = stamp ? double(IioScanLayout::value(*stamp, scan)) / 1e9
                                       : now - double(scans - 1 - i) * period();
                samples.push_back({m_axes[0].toG(double(IioScanLayout::value(*axes[0], scan))),
                                   m_axes[1].toG(double(IioScanLayout::value(*axes[1], scan))),
                                   m_axes[2].toG(double(IioScanLayout::value(*axes[2], scan))), t});
            }
            // With 16-byte scans, 40 bytes make two scans and leave 8 bytes, which move to the
            // front for the next read to complete. When no scan is complete, source and target
            // coincide, which memmove allows.
            const int used = scans * scanBytes;
            std::memmove(bytes.data(), bytes.constData() + used, size_t(filled - used));
            filled -= used;
            if (!samples.empty())
                m_deliver(std::move(samples));
        }
        switchBackOff();
        return true;
    }

    QString m_device;
    QString m_node;
    double m_wantedRate;
    int m_stopFd;
    Deliver m_deliver;
    std::function<void()> m_heldElsewhere;
    AxisConversion m_axes[3];
    // Empty while the device's rate is unknown; period() then assumes the wanted one.
    std::optional<double> m_deviceRate;
    QString m_rateFile;
    QByteArray m_originalRate;
    QStringList m_switchedOn;
    bool m_bufferEnabled = false;
};

} // namespace

IioChassisDriving::IioChassisDriving(platform::MainQueue &mainQueue)
    : IioChassisDriving(mainQueue, Paths())
{
}

// m_alive holds a pointer to this object. Posted tasks keep only a weak reference to it, which
// expires with the object, so a task that runs later does nothing.
IioChassisDriving::IioChassisDriving(platform::MainQueue &mainQueue, Paths paths)
    : m_mainQueue(mainQueue)
    , m_paths(std::move(paths))
    , m_alive(std::make_shared<IioChassisDriving *>(this))
{
}

IioChassisDriving::~IioChassisDriving()
{
    // Joins the reader; destroying a std::thread that is still joinable would end the program.
    close();
}

QString IioChassisDriving::findAccelerometer(const QString &sysfsRoot)
{
    static const QRegularExpression deviceName(QStringLiteral("^iio:device(\\d+)$"));
    // Keyed by number, so that device 2 comes before device 10, which an order by name would
    // reverse.
    std::map<int, QString> devices;
    for (const QString &entry : QDir(sysfsRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = deviceName.match(entry);
        if (match.hasMatch())
            devices.emplace(match.captured(1).toInt(), entry);
    }
    for (const auto &[number, entry] : devices) {
        const QDir device(QDir(sysfsRoot).filePath(entry));
        if (device.exists(QStringLiteral("in_accel_x_raw")) && device.exists(QStringLiteral("in_accel_y_raw"))
            && device.exists(QStringLiteral("in_accel_z_raw")))
            return device.path();
    }
    return {};
}

bool IioChassisDriving::open(OnSample onSample)
{
    close();
    m_heldElsewhere = false;
    m_device = findAccelerometer(m_paths.sysfsRoot);
    if (m_device.isEmpty())
        return false;
    m_onSample = std::move(onSample);
    return true;
}

void IioChassisDriving::close()
{
    park();
    m_onSample = nullptr;
    m_device.clear();
}

void IioChassisDriving::wake(std::int32_t reportIntervalMicroseconds)
{
    if (m_device.isEmpty() || reportIntervalMicroseconds <= 0)
        return;
    // The same interval again keeps the running thread. m_reader is tested too, because a failed
    // eventfd leaves the interval set without a reader, and the next call must try again.
    if (m_reader && reportIntervalMicroseconds == m_intervalMicroseconds)
        return;
    // park() also resets the interval, so it has to run before the new one is stored.
    park();
    m_intervalMicroseconds = reportIntervalMicroseconds;
    auto reader = std::make_unique<Reader>();
    reader->stop = platform::FileDescriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!reader->stop.isValid()) {
        logger().error(QStringLiteral("no event descriptor for the reader: %1").arg(QString::fromLocal8Bit(::strerror(errno))));
        return;
    }
    m_inbox = std::make_shared<Inbox>();
    const QString node = QDir(m_paths.deviceRoot).filePath(QFileInfo(m_device).fileName());
    // Runs on the reader thread. It refers to the inbox and this object only weakly, but to the
    // queue by plain reference, so the queue must outlive the thread.
    ReadLoop::Deliver deliver = [&queue = m_mainQueue, alive = std::weak_ptr<IioChassisDriving *>(m_alive),
                                 inbox = std::weak_ptr<Inbox>(m_inbox)](std::vector<ChassisAccelSample> samples) {
        const std::shared_ptr<Inbox> held = inbox.lock();
        if (!held)
            return;
        // Samples and flag change under one lock, so a batch either joins those a queued task will
        // take or causes a new task.
        std::lock_guard lock(held->mutex);
        held->samples.insert(held->samples.end(), samples.begin(), samples.end());
        if (held->posted)
            return;
        held->posted = true;
        // One task drains whatever came until it runs, so a busy main thread gets batches.
        queue.post([alive, inbox] {
            const auto self = alive.lock();
            const std::shared_ptr<Inbox> current = inbox.lock();
            if (self && current)
                (*self)->drain(current);
        });
    };
    // Counts only for the reading it came from: a close() or a new wake() drops it with the inbox.
    auto heldElsewhere = [&queue = m_mainQueue, alive = std::weak_ptr<IioChassisDriving *>(m_alive),
                          inbox = std::weak_ptr<Inbox>(m_inbox)] {
        queue.post([alive, inbox] {
            const auto self = alive.lock();
            const std::shared_ptr<Inbox> current = inbox.lock();
            if (self && current && (*self)->m_inbox == current)
                (*self)->m_heldElsewhere = true;
        });
    };
    // A million divided by the interval in microseconds gives hertz: 10000 asks for 100.
    reader->thread = std::thread([loop = std::make_shared<ReadLoop>(m_device, node, 1e6 / reportIntervalMicroseconds,
                                                                    reader->stop.get(), std::move(deliver),
                                                                    std::move(heldElsewhere))] {
        loop->run();
    });
    m_reader = std::move(reader);
}

void IioChassisDriving::park()
{
    if (m_reader) {
        const std::uint64_t one = 1;
        // Wakes the loop from either of its waits. The join then lasts until the loop has switched
        // the buffer off and restored the rate, so a following wake() does not compete with it for
        // the device's files.
        [[maybe_unused]] const ssize_t written = ::write(m_reader->stop.get(), &one, sizeof one);
        if (m_reader->thread.joinable())
            m_reader->thread.join();
        // Only after the join, since this closes the descriptor the thread polls.
        m_reader.reset();
    }
    // Readings not yet delivered are dropped with their inbox.
    m_inbox.reset();
    m_intervalMicroseconds = 0;
}

void IioChassisDriving::drain(const std::shared_ptr<Inbox> &inbox)
{
    std::vector<ChassisAccelSample> samples;
    {
        std::lock_guard lock(inbox->mutex);
        // Swapping keeps the lock short: the callbacks below run without it, and the reader can go
        // on adding meanwhile.
        samples.swap(inbox->samples);
        // Cleared in the same locked step as the swap, so a batch that arrives right after posts a
        // task of its own instead of relying on this one.
        inbox->posted = false;
    }
    for (const ChassisAccelSample &sample : samples) {
        // A reading may close the device (the hub toggled, the feature switched off): the rest are dropped.
        if (m_inbox != inbox || !m_onSample)
            return;
        m_onSample(sample);
    }
}

} // namespace ferrick::chassistap
