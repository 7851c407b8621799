#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ferrick::platform {
class PowerSupply;
}

namespace ferrick::sysmon {

enum class BatteryPowerSource { Battery, AdapterCharging, AdapterIdle };

/// What the battery footer shows; every field absent when unknown.
struct BatteryHealth {
    std::optional<int> cycleCount;
    std::optional<int> designCapacityMAh;
    std::optional<int> fullCapacityMAh;
    /// The system's own verdict on the battery, as it words it.
    std::optional<QString> systemCondition;
    std::optional<BatteryPowerSource> powerSource;
    std::optional<double> temperatureCelsius;
    /// The system's maximum-capacity percentage, 1…200.
    std::optional<int> systemMaximumCapacityPercent;
    bool operator==(const BatteryHealth &) const = default;

    /// Full over design capacity (not clamped); none without both.
    std::optional<double> capacityFraction() const;
};

/// Reads the battery's health; none when there is no battery to show.
class BatteryHealthReading
{
public:
    BatteryHealthReading() = default;
    BatteryHealthReading(const BatteryHealthReading &) = delete;
    BatteryHealthReading &operator=(const BatteryHealthReading &) = delete;
    virtual ~BatteryHealthReading() = default;
    virtual std::optional<BatteryHealth> read() = 0;
};

/// The system's verdict: a condition text and a maximum-capacity percentage.
struct SystemBatteryReport {
    std::optional<QString> condition;
    std::optional<int> maximumCapacityPercent;
    bool operator==(const SystemBatteryReport &) const = default;
};

namespace BatteryHealthParser {
/// The record from a battery's properties: "BatteryInstalled", "CycleCount",
/// "Temperature" (hundredths of a degree), "ExternalConnected", "IsCharging",
/// "DesignCapacity" and "AppleRawMaxCapacity" (mAh), each read only when it
/// has the right kind of value; none without properties or with
/// "BatteryInstalled" false.
std::optional<BatteryHealth> parse(const std::optional<QVariantMap> &registry,
                                   const std::optional<QString> &systemCondition,
                                   std::optional<int> systemMaximumCapacityPercent,
                                   const std::optional<QVariantMap> &batteryPackRegistry = std::nullopt);
} // namespace BatteryHealthParser

/// The system's verdict, fetched at most every `refreshInterval` seconds by
/// `runner` (a utility thread in production); read() never waits for it. A
/// failed fetch keeps the last good report. Any thread.
class BatteryConditionCache
{
public:
    BatteryConditionCache(double refreshInterval, std::function<double()> now,
                          std::function<std::optional<SystemBatteryReport>()> fetch,
                          std::function<void(std::function<void()>)> runner);
    /// The report held now; starts a refresh when one is due.
    std::optional<SystemBatteryReport> read();

private:
    std::mutex m_lock;
    std::optional<SystemBatteryReport> m_condition;
    std::optional<double> m_lastAttempt;
    bool m_isFetching = false;
    double m_refreshInterval;
    std::function<double()> m_now;
    std::function<std::optional<SystemBatteryReport>()> m_fetch;
    std::function<void(std::function<void()>)> m_runner;
};

/// The battery as the power daemon reports it, with its capacities in mAh
/// from its power-supply folder under `sysfsRoot` and the system's verdict
/// (the daemon's Capacity made whole, the kernel's "health" where the driver
/// gives one) through a condition cache. Main thread only.
class LiveBatteryHealthReader final : public BatteryHealthReading
{
public:
    LiveBatteryHealthReader(const platform::PowerSupply &supply, std::shared_ptr<BatteryConditionCache> cache,
                            QString sysfsRoot = QStringLiteral("/sys/class/power_supply"));
    std::optional<BatteryHealth> read() override;

    /// The daemon's battery properties as the parser's keys (capacities from `supplyFolder`).
    static QVariantMap registryFrom(const QVariantMap &battery, std::optional<bool> linePowerOnline, bool onBattery,
                                    const QString &supplyFolder);
    /// The power-supply folder of a battery's native path; none for a path that
    /// is not a plain name (it could reach outside the root).
    static std::optional<QString> supplyFolder(const QString &sysfsRoot, const QString &nativePath);
    /// The verdict from a power-supply folder and the daemon's Capacity.
    static std::optional<SystemBatteryReport> fetchReport(const QString &supplyFolder, std::optional<double> capacity);

    /// The shared cache of the process: 600 s on the monotonic clock, fetched
    /// on its own serial queue.
    static std::shared_ptr<BatteryConditionCache> sharedCache(std::function<std::optional<SystemBatteryReport>()> fetch);

private:
    const platform::PowerSupply &m_supply;
    std::shared_ptr<BatteryConditionCache> m_cache;
    QString m_root;
};

/// Wraps a reader; while suppressed, reads give none without asking it. Any thread.
class SwitchableBatteryReader final : public BatteryHealthReading
{
public:
    explicit SwitchableBatteryReader(std::unique_ptr<BatteryHealthReading> wrapped);
    std::optional<BatteryHealth> read() override;
    bool suppressed() const;
    void setSuppressed(bool suppressed);

private:
    mutable std::mutex m_lock;
    std::unique_ptr<BatteryHealthReading> m_wrapped;
    bool m_isSuppressed = false;
};

/// The battery footer's texts.
namespace BatteryHealthFormatter {
QString line(const BatteryHealth &health);
QString spoken(const BatteryHealth &health);
} // namespace BatteryHealthFormatter

} // namespace ferrick::sysmon
