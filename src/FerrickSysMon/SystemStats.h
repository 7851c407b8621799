#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ferrick::sysmon {

/// Cumulative counters at one instant.
struct SystemSample {
    std::uint64_t cpuUserTicks = 0;
    std::uint64_t cpuSystemTicks = 0;
    std::uint64_t cpuIdleTicks = 0;
    std::uint64_t cpuNiceTicks = 0;
    /// Memory in use (a level, not a counter).
    std::uint64_t ramUsedBytes = 0;
    std::uint64_t ramTotalBytes = 0;
    std::uint64_t netReceivedBytes = 0;
    std::uint64_t netSentBytes = 0;
    /// Seconds on the monotonic clock.
    double timestamp = 0;
    bool operator==(const SystemSample &) const = default;
};

/// Rates and shares over the interval between two samples.
struct SystemStats {
    double cpuFraction = 0;
    double ramFraction = 0;
    std::uint64_t ramUsedBytes = 0;
    std::uint64_t ramTotalBytes = 0;
    double rxBytesPerSec = 0;
    double txBytesPerSec = 0;
    bool operator==(const SystemStats &) const = default;
};

/// A failed read: the file or call, and the error number.
struct SystemStatsReadError : std::runtime_error {
    SystemStatsReadError(QString api, int code);
    QString api;
    int code;
    bool operator==(const SystemStatsReadError &other) const { return api == other.api && code == other.code; }
};

/// Takes a sample; throws SystemStatsReadError.
class SystemStatsReading
{
public:
    SystemStatsReading() = default;
    SystemStatsReading(const SystemStatsReading &) = delete;
    SystemStatsReading &operator=(const SystemStatsReading &) = delete;
    virtual ~SystemStatsReading() = default;
    virtual SystemSample read() = 0;
};

/// Reads the proc file system: "stat" (user; nice; system + irq + softirq +
/// steal; idle + iowait), "meminfo" (used = MemTotal − MemAvailable), the
/// interfaces' byte counters (every link-level interface but loopback) and the
/// monotonic clock. A file that cannot be read or parsed throws, naming it.
class ProcSystemStatsReader final : public SystemStatsReading
{
public:
    /// Received and sent bytes summed over the counted interfaces.
    using NetworkCounters = std::function<std::pair<std::uint64_t, std::uint64_t>()>;

    explicit ProcSystemStatsReader(QString procRoot = QStringLiteral("/proc"), NetworkCounters network = {},
                                   std::function<double()> monotonicNow = {});
    SystemSample read() override;

    /// getifaddrs' link-level entries, loopback skipped; 0 and 0 when it fails.
    static std::pair<std::uint64_t, std::uint64_t> interfaceCounters();
    static double monotonicSeconds();

private:
    QString m_root;
    NetworkCounters m_network;
    std::function<double()> m_now;
};

namespace SystemStatsCalculator {
/// The figures between two samples, the earlier first. Never fails: counters
/// that went backwards and empty intervals give 0.
SystemStats derive(const SystemSample &previous, const SystemSample &current);
} // namespace SystemStatsCalculator

/// Keeps the previous sample, so each tick gives the figures since the last one.
class SystemMonitorSampler
{
public:
    explicit SystemMonitorSampler(SystemStatsReading &reader);
    /// None on the first successful read; rethrows a read error and keeps the previous sample.
    std::optional<SystemStats> tick();
    /// tick() formatted as the indicator; none on the first read or a failure.
    std::optional<QString> tickIndicator();

private:
    SystemStatsReading &m_reader;
    std::optional<SystemSample> m_previous;
};

/// The readout's texts: "CPU 36% · RAM 8.0G · ↓976.6K/s ↑2.0K/s" and its spoken form.
namespace SystemMonitorFormatter {
QString indicator(const SystemStats &stats);
QString spoken(const SystemStats &stats);
QString bytesShort(std::uint64_t bytes);
} // namespace SystemMonitorFormatter

} // namespace ferrick::sysmon
