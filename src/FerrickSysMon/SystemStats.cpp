/*
 * Turns kernel counters into the readout's figures and texts. ProcSystemStatsReader collects one
 * sample of cumulative counters, SystemMonitorSampler keeps the previous sample, and
 * SystemStatsCalculator derives shares and rates from the pair. The formatter then rounds these
 * into a short and a spoken line. Read errors travel as exceptions up to the sampler's caller,
 * while odd counter values are turned into 0 further down.
 */
#include "FerrickSysMon/SystemStats.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <ctime>

#include <ifaddrs.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <netpacket/packet.h>

namespace ferrick::sysmon {

// The base class is built before the members, so the parameter still holds its text there and is
// moved from only afterwards. arg() applies to the literal alone, so a percent sign in the path is
// left as it is.
SystemStatsReadError::SystemStatsReadError(QString api, int code)
    : std::runtime_error((api + QStringLiteral(": error %1").arg(code)).toStdString())
    , api(std::move(api))
    , code(code)
{
}

namespace {

QByteArray readProcFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An error number of 0 would read as success, so ENOENT stands in when the failed open
        // left none.
        const int error = errno != 0 ? errno : ENOENT;
        throw SystemStatsReadError(path, error);
    }
    // Proc files report no size: read until the end.
    QByteArray bytes = file.read(1 << 20);
    // An empty file cannot be parsed by read(), so it counts as a read failure here.
    if (bytes.isEmpty())
        throw SystemStatsReadError(path, EIO);
    return bytes;
}

// The whole text must be digits: "12" passes, while "12kB", an empty text or a number beyond 64
// bits fails.
bool toUInt64(const QByteArray &text, std::uint64_t &out)
{
    const auto [ptr, ec] = std::from_chars(text.constData(), text.constData() + text.size(), out);
    return ec == std::errc() && ptr == text.constData() + text.size();
}

} // namespace

// An empty function selects the real source, so a caller can replace the network counters or the
// clock separately.
ProcSystemStatsReader::ProcSystemStatsReader(QString procRoot, NetworkCounters network,
                                             std::function<double()> monotonicNow)
    : m_root(std::move(procRoot))
    , m_network(network ? std::move(network) : NetworkCounters(&interfaceCounters))
    , m_now(monotonicNow ? std::move(monotonicNow) : std::function<double()>(&monotonicSeconds))
{
}

SystemSample ProcSystemStatsReader::read()
{
    SystemSample sample;
    const QString statPath = m_root + QStringLiteral("/stat");
    const QByteArray stat = readProcFile(statPath);
    // Only the first line, the total over the processors, is used. simplified() folds the repeated
    // spaces after "cpu", which would otherwise give empty fields and shift the columns.
    const QList<QByteArray> cpu = stat.left(stat.indexOf('\n')).simplified().split(' ');
    // cpu user nice system idle iowait irq softirq steal …
    std::uint64_t v[8] = {};
    if (cpu.size() < 9 || cpu[0] != "cpu")
        throw SystemStatsReadError(statPath, EINVAL);
    for (int i = 0; i < 8; ++i) {
        if (!toUInt64(cpu[i + 1], v[i]))
            throw SystemStatsReadError(statPath, EINVAL);
    }
    sample.cpuUserTicks = v[0];
    sample.cpuNiceTicks = v[1];
    // Interrupt and stolen time count as system time, and waiting for I/O counts as idle below, so
    // the four sums cover the eight columns once each.
    sample.cpuSystemTicks = v[2] + v[5] + v[6] + v[7];
    sample.cpuIdleTicks = v[3] + v[4];

    const QString memPath = m_root + QStringLiteral("/meminfo");
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> available;
    for (const QByteArray &line : readProcFile(memPath).split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        std::uint64_t kib = 0;
        // Lines without a plain number in second place are skipped, not treated as errors; only
        // the two values needed below are required.
        if (!toUInt64(parts[1], kib))
            continue;
        if (parts[0] == "MemTotal:")
            total = kib * 1024;
        else if (parts[0] == "MemAvailable:")
            available = kib * 1024;
    }
    if (!total || !available)
        throw SystemStatsReadError(memPath, EINVAL);
    sample.ramTotalBytes = *total;
    // The values are unsigned, so an available figure above the total would wrap to a huge number
    // without this test.
    sample.ramUsedBytes = *available < *total ? *total - *available : 0;

    const auto [received, sent] = m_network();
    sample.netReceivedBytes = received;
    sample.netSentBytes = sent;
    // Taken last, right after the network counters, so that the time belongs closely to the bytes
    // whose rate depends on it.
    sample.timestamp = m_now();
    return sample;
}

std::pair<std::uint64_t, std::uint64_t> ProcSystemStatsReader::interfaceCounters()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0 || !list)
        return {0, 0};
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs lists an interface once per address; the AF_PACKET entry is the one that
        // carries the link statistics, so the bytes are counted once.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET || !entry->ifa_data)
            continue;
        if (entry->ifa_flags & IFF_LOOPBACK)
            continue;
        const auto *stats = static_cast<const rtnl_link_stats *>(entry->ifa_data);
        // The sum can drop when an interface disappears; derive() then reports a rate of 0 for
        // that interval.
        received += stats->rx_bytes;
        sent += stats->tx_bytes;
    }
    freeifaddrs(list);
    return {received, sent};
}

double ProcSystemStatsReader::monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

namespace SystemStatsCalculator {

namespace {
// The unsigned difference read as signed shows a step back: 100 to 90 gives -10 and so 0 instead
// of a number near the 64-bit limit.
std::uint64_t delta(std::uint64_t previous, std::uint64_t current)
{
    const auto d = static_cast<std::int64_t>(current - previous);
    return d < 0 ? 0 : std::uint64_t(d);
}

double clampedShare(double value)
{
    return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
}
} // namespace

// With user ticks going from 100 to 130, system from 50 to 56, nice unchanged and idle from 850 to
// 914, busy is 36 and total 100, so cpuFraction is 0.36.
SystemStats derive(const SystemSample &previous, const SystemSample &current)
{
    SystemStats stats;
    const std::uint64_t busy = delta(previous.cpuUserTicks, current.cpuUserTicks)
                               + delta(previous.cpuSystemTicks, current.cpuSystemTicks)
                               + delta(previous.cpuNiceTicks, current.cpuNiceTicks);
    const std::uint64_t total = busy + delta(previous.cpuIdleTicks, current.cpuIdleTicks);
    stats.cpuFraction = total == 0 ? 0 : clampedShare(double(busy) / double(total));
    stats.ramFraction =
        current.ramTotalBytes == 0 ? 0 : clampedShare(double(current.ramUsedBytes) / double(current.ramTotalBytes));
    const double dt = current.timestamp - previous.timestamp;
    // Two samples with the same time would divide by zero; the rates then keep their default of 0.
    // For 2000000 bytes received over 2 s the rate is 1000000.
    if (dt > 0) {
        if (current.netReceivedBytes >= previous.netReceivedBytes)
            stats.rxBytesPerSec = double(current.netReceivedBytes - previous.netReceivedBytes) / dt;
        if (current.netSentBytes >= previous.netSentBytes)
            stats.txBytesPerSec = double(current.netSentBytes - previous.netSentBytes) / dt;
    }
    stats.ramUsedBytes = current.ramUsedBytes;
    stats.ramTotalBytes = current.ramTotalBytes;
    return stats;
}

} // namespace SystemStatsCalculator

SystemMonitorSampler::SystemMonitorSampler(SystemStatsReading &reader)
    : m_reader(reader)
{
}

std::optional<SystemStats> SystemMonitorSampler::tick()
{
    const SystemSample sample = m_reader.read();
    std::optional<SystemStats> stats;
    if (m_previous)
        stats = SystemStatsCalculator::derive(*m_previous, sample);
    // Reached only when read() did not throw, so after a failure the next tick covers the longer
    // interval since the last good sample.
    m_previous = sample;
    return stats;
}

std::optional<QString> SystemMonitorSampler::tickIndicator()
{
    try {
        const std::optional<SystemStats> stats = tick();
        return stats ? std::optional(SystemMonitorFormatter::indicator(*stats)) : std::nullopt;
    } catch (const SystemStatsReadError &) {
        return std::nullopt;
    }
}

namespace SystemMonitorFormatter {

namespace {

long long wholePercent(double fraction)
{
    // Written as a negated comparison so that NaN, for which each comparison is false, also gives
    // 0.
    if (!(fraction >= 0))
        return 0;
    return std::llround(std::min(fraction, 1.0) * 100);
}

// Callers handle less than 1024 bytes themselves, so the scale starts at unit 1. 1000000 bytes
// give 976.5625 and print as 976.6 with the K unit. Division stops at unit 4, so larger amounts
// stay in terabytes with a growing number.
QString scaled(std::uint64_t bytes, const char *const units[5], const char *pattern)
{
    double value = double(bytes) / 1024;
    int unit = 1;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QString::asprintf(pattern, value, units[unit]);
}

std::uint64_t wholeRate(double rate)
{
    if (!(rate > 0))
        return 0;
    const double rounded = std::round(rate);
    // Converting a double beyond the 64-bit range is undefined, so rates from 1.8e19, a little
    // under that limit, become the largest value.
    return rounded >= 1.8e19 ? std::uint64_t(-1) : std::uint64_t(rounded);
}

const char *const shortUnits[5] = {"B", "K", "M", "G", "T"};
const char *const spokenUnits[5] = {"bytes", "kilobytes", "megabytes", "gigabytes", "terabytes"};

QString spokenBytes(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" bytes");
    return scaled(bytes, spokenUnits, "%.1f %s");
}

} // namespace

QString bytesShort(std::uint64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QLatin1Char('B');
    return scaled(bytes, shortUnits, "%.1f%s");
}

QString indicator(const SystemStats &stats)
{
    return QStringLiteral("CPU %1% \u00b7 RAM %2 \u00b7 \u2193%3/s \u2191%4/s")
        .arg(wholePercent(stats.cpuFraction))
        .arg(bytesShort(stats.ramUsedBytes), bytesShort(wholeRate(stats.rxBytesPerSec)),
             bytesShort(wholeRate(stats.txBytesPerSec)));
}

QString spoken(const SystemStats &stats)
{
    return QStringLiteral("CPU %1 percent, memory %2, download %3 per second, upload %4 per second")
        .arg(wholePercent(stats.cpuFraction))
        .arg(spokenBytes(stats.ramUsedBytes), spokenBytes(wholeRate(stats.rxBytesPerSec)),
             spokenBytes(wholeRate(stats.txBytesPerSec)));
}

} // namespace SystemMonitorFormatter

} // namespace ferrick::sysmon
