/*
 * Builds a battery health record from the power daemon's properties and the kernel's power-supply
 * files, and words it for display and speech. LiveBatteryHealthReader::read() turns the daemon's
 * map into the parser's keys, adds the verdict held by the condition cache and passes both to the
 * parser, which drops values of the wrong type or range. The cache hands back what it holds and
 * refreshes through its runner, so a new verdict shows up on a later read. A missing value stays
 * an empty optional all the way to the formatter, which words it as "no data". A switchable
 * wrapper can silence any reader.
 */
#include "FerrickSysMon/BatteryHealth.h"

#include "Platform/DefaultsStore.h"
#include "Platform/PowerSupply.h"
#include "Platform/SerialQueue.h"

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace ferrick::sysmon {

// Full 4500 over design 5000 gives 0.9; a battery that holds more than its design gives a value
// above 1. The check on the divisor covers records filled in without the parser.
std::optional<double> BatteryHealth::capacityFraction() const
{
    if (!designCapacityMAh || !fullCapacityMAh || *designCapacityMAh <= 0)
        return std::nullopt;
    return double(*fullCapacityMAh) / double(*designCapacityMAh);
}

namespace {

// Checks the stored type, not whether a conversion would work: QVariant would also turn the text
// "1" into a number, and such text must count as absent.
bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Bool || type == QMetaType::Double || type == QMetaType::Float
        || platform::DefaultsStore::isIntegerTypeId(type);
}

// Accepts 1 and 0 of any numeric type as well as real booleans. Another number, such as 2, gives
// none rather than true.
std::optional<bool> flag(const QVariant &value)
{
    if (!isNumber(value))
        return std::nullopt;
    const double d = value.toDouble();
    if (d == 1)
        return true;
    if (d == 0)
        return false;
    return std::nullopt;
}

// Whole numbers only: 12.0 gives 12, 12.5 gives none. A boolean is refused here although
// isNumber() lets it through, so true can't pass for a count of 1.
std::optional<long long> integer(const QVariant &value)
{
    if (!isNumber(value) || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    // Returned directly, since a double can't hold every integer above 2^53 exactly.
    if (value.typeId() == QMetaType::LongLong)
        return value.toLongLong();
    const double d = value.toDouble();
    // The bounds lie just inside the range of long long, which keeps the cast below defined.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    return static_cast<long long>(d);
}

std::optional<QVariantMap> dictionary(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    return std::nullopt;
}

} // namespace

namespace BatteryHealthParser {

std::optional<BatteryHealth> parse(const std::optional<QVariantMap> &registry,
                                   const std::optional<QString> &systemCondition,
                                   std::optional<int> systemMaximumCapacityPercent,
                                   const std::optional<QVariantMap> &batteryPackRegistry)
{
    if (!registry)
        return std::nullopt;
    const QVariantMap &r = *registry;
    // Only a definite false ends the parse. An absent or unusable flag is an empty optional, which
    // doesn't equal false, so the battery is taken to be there.
    if (flag(r.value(QStringLiteral("BatteryInstalled"))) == false)
        return std::nullopt;
    const std::optional<QVariantMap> batteryData = dictionary(r.value(QStringLiteral("BatteryData")));
    std::optional<QVariantMap> packData;
    if (batteryPackRegistry)
        packData = dictionary(batteryPackRegistry->value(QStringLiteral("BatteryData")));

    BatteryHealth health;
    if (const auto cycles = integer(r.value(QStringLiteral("CycleCount"))); cycles && *cycles >= 0 && *cycles <= INT32_MAX)
        health.cycleCount = int(*cycles);

    const QString temperatureKey = QStringLiteral("Temperature");
    // The presence of the key decides, not its value: an unusable temperature in the main registry
    // is not replaced by the pack's.
    const QVariant temperature =
        r.contains(temperatureKey) ? r.value(temperatureKey) : (packData ? packData->value(temperatureKey) : QVariant());
    // Zero stands for unknown. The rest must lie in -2000…12000, that is -20 to 120 °C; 3050
    // becomes 30.5.
    if (const auto t = integer(temperature); t && *t != 0 && *t + 2000 >= 0 && *t + 2000 <= 14000)
        health.temperatureCelsius = double(*t) / 100;

    // Without a usable "ExternalConnected" the power source stays absent, whatever "IsCharging"
    // says. With the adapter connected, a missing "IsCharging" counts as idle.
    if (const std::optional<bool> external = flag(r.value(QStringLiteral("ExternalConnected")))) {
        if (!*external)
            health.powerSource = BatteryPowerSource::Battery;
        else
            health.powerSource = flag(r.value(QStringLiteral("IsCharging"))) == true ? BatteryPowerSource::AdapterCharging
                                                                                       : BatteryPowerSource::AdapterIdle;
    }

    // Looks in the registry first and in its nested "BatteryData" only when the key is missing
    // there. Values below 1 are dropped, so a parsed design capacity can be divided by.
    const auto capacity = [&r, &batteryData](const QString &key) -> std::optional<int> {
        const QVariant value = r.contains(key) ? r.value(key) : (batteryData ? batteryData->value(key) : QVariant());
        const auto mah = integer(value);
        if (!mah || *mah < 1 || *mah > INT32_MAX)
            return std::nullopt;
        return int(*mah);
    };
    health.designCapacityMAh = capacity(QStringLiteral("DesignCapacity"));
    health.fullCapacityMAh = capacity(QStringLiteral("AppleRawMaxCapacity"));

    // Blank text counts as no verdict; other text is kept as it came, with its outer spaces.
    if (systemCondition && !systemCondition->trimmed().isEmpty())
        health.systemCondition = systemCondition;
    // A percentage out of range is dropped, not clamped, so the formatter can fall back on the
    // capacity ratio.
    if (systemMaximumCapacityPercent && *systemMaximumCapacityPercent >= 1 && *systemMaximumCapacityPercent <= 200)
        health.systemMaximumCapacityPercent = systemMaximumCapacityPercent;
    return health;
}

} // namespace BatteryHealthParser

BatteryConditionCache::BatteryConditionCache(double refreshInterval, std::function<double()> now,
                                             std::function<std::optional<SystemBatteryReport>()> fetch,
                                             std::function<void(std::function<void()>)> runner)
    : m_refreshInterval(refreshInterval)
    , m_now(std::move(now))
    , m_fetch(std::move(fetch))
    , m_runner(std::move(runner))
{
}

// The first call returns none and starts the first fetch. With an interval of 600, an attempt at
// 1000 makes the next one due at 1600, provided the earlier fetch has ended.
std::optional<SystemBatteryReport> BatteryConditionCache::read()
{
    std::unique_lock lock(m_lock);
    // Copied before the refresh starts, so even a runner that works at once changes only what the
    // next read returns.
    const std::optional<SystemBatteryReport> held = m_condition;
    const double now = m_now();
    const bool due = !m_isFetching && (!m_lastAttempt || now - *m_lastAttempt >= m_refreshInterval);
    if (!due)
        return held;
    // Noted at the start of the attempt, so a failed fetch also waits out the interval before the
    // next try.
    m_lastAttempt = now;
    m_isFetching = true;
    // The work takes m_lock itself, so a runner that calls it directly would deadlock if the lock
    // were still held here.
    lock.unlock();
    m_runner([this] {
        // Fetched outside the lock, so that other readers get the held report meanwhile.
        const std::optional<SystemBatteryReport> report = m_fetch();
        std::lock_guard done(m_lock);
        if (report)
            m_condition = report;
        // Reset after failure too; otherwise no later read would find a refresh due.
        m_isFetching = false;
    });
    return held;
}

namespace {

// A file that is missing, not a number, zero or negative gives none, which lets the caller try
// another source. Trimming removes the newline at the end of such files.
std::optional<long long> readMicroUnits(const QString &folder, const char *name)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const long long value = file.read(64).trimmed().toLongLong(&ok);
    return ok && value > 0 ? std::optional(value) : std::nullopt;
}

/// mAh from "charge_<kind>" (µAh), else "energy_<kind>" (µWh) over "voltage_min_design" (µV).
std::optional<long long> milliampHours(const QString &folder, const char *charge, const char *energy)
{
    // 5000000 µAh gives 5000 mAh.
    if (const auto uah = readMicroUnits(folder, charge))
        return std::llround(double(*uah) / 1000);
    const auto uwh = readMicroUnits(folder, energy);
    const auto uv = readMicroUnits(folder, "voltage_min_design");
    // µWh over µV is ampere hours, hence the factor 1000: 50000000 over 11400000 gives 4386 mAh.
    if (uwh && uv)
        return std::llround(double(*uwh) / double(*uv) * 1000);
    return std::nullopt;
}

} // namespace

// Properties the daemon lacks are left out instead of filled with defaults, so the parser sees
// them as missing. The numbers go in as qint64, the type integer() returns without a detour
// through double.
QVariantMap LiveBatteryHealthReader::registryFrom(const QVariantMap &battery, std::optional<bool> linePowerOnline,
                                                  bool onBattery, const QString &supplyFolder)
{
    QVariantMap registry;
    if (battery.contains(QStringLiteral("IsPresent")))
        registry.insert(QStringLiteral("BatteryInstalled"), battery.value(QStringLiteral("IsPresent")).toBool());
    if (battery.contains(QStringLiteral("ChargeCycles")))
        registry.insert(QStringLiteral("CycleCount"), qint64(battery.value(QStringLiteral("ChargeCycles")).toLongLong()));
    // The daemon reports degrees (0 when unknown); the parser counts hundredths.
    const double celsius = battery.value(QStringLiteral("Temperature")).toDouble();
    // 30.5 degrees go in as 3050.
    if (std::isfinite(celsius) && celsius != 0)
        registry.insert(QStringLiteral("Temperature"), qint64(std::llround(celsius * 100)));
    // The line power state wins when known; otherwise not running on battery counts as connected.
    // The key is set either way, so records made from this map have a power source.
    registry.insert(QStringLiteral("ExternalConnected"), linePowerOnline.value_or(!onBattery));
    // State 1 is charging.
    registry.insert(QStringLiteral("IsCharging"), battery.value(QStringLiteral("State")).toUInt() == 1);
    if (!supplyFolder.isEmpty()) {
        if (const auto design = milliampHours(supplyFolder, "charge_full_design", "energy_full_design"))
            registry.insert(QStringLiteral("DesignCapacity"), qint64(*design));
        if (const auto full = milliampHours(supplyFolder, "charge_full", "energy_full"))
            registry.insert(QStringLiteral("AppleRawMaxCapacity"), qint64(*full));
    }
    return registry;
}

// With the default root, "BAT0" gives "/sys/class/power_supply/BAT0". An empty name or one with a
// slash fails the pattern; "." and ".." would pass it and are refused by name.
std::optional<QString> LiveBatteryHealthReader::supplyFolder(const QString &sysfsRoot, const QString &nativePath)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_:.-]+$"));
    if (nativePath == QLatin1String(".") || nativePath == QLatin1String("..") || !plainName.match(nativePath).hasMatch())
        return std::nullopt;
    return sysfsRoot + QLatin1Char('/') + nativePath;
}

std::optional<SystemBatteryReport> LiveBatteryHealthReader::fetchReport(const QString &supplyFolder,
                                                                        std::optional<double> capacity)
{
    SystemBatteryReport report;
    if (!supplyFolder.isEmpty()) {
        QFile health(supplyFolder + QStringLiteral("/health"));
        if (health.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(health.read(256)).trimmed();
            // "Unknown" is the kernel's word for no verdict, so it is left out like an empty file.
            if (!text.isEmpty() && text != QLatin1String("Unknown"))
                report.condition = text;
        }
    }
    if (capacity && std::isfinite(*capacity)) {
        // 87.6 becomes 88; 0.4 rounds to 0 and is dropped by the range check.
        const long long percent = std::llround(*capacity);
        if (percent >= 1 && percent <= 200)
            report.maximumCapacityPercent = int(percent);
    }
    // None, not an empty report, so the cache counts the fetch as failed and keeps its last good
    // one.
    if (!report.condition && !report.maximumCapacityPercent)
        return std::nullopt;
    return report;
}

// Each call makes a new cache with its own queue; readers share one by holding the same pointer.
// The runner owns the queue and so keeps it alive as long as the cache holds the runner.
std::shared_ptr<BatteryConditionCache>
LiveBatteryHealthReader::sharedCache(std::function<std::optional<SystemBatteryReport>()> fetch)
{
    auto queue = std::make_shared<platform::SerialQueue>(QStringLiteral("ondrel.battery-condition"));
    return std::make_shared<BatteryConditionCache>(
        600,
        [] {
            // The steady clock doesn't move when the wall clock is set, so the interval can't
            // stretch or shrink.
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        },
        std::move(fetch), [queue](std::function<void()> work) { queue->async(std::move(work)); });
}

LiveBatteryHealthReader::LiveBatteryHealthReader(const platform::PowerSupply &supply,
                                                 std::shared_ptr<BatteryConditionCache> cache, QString sysfsRoot)
    : m_supply(supply)
    , m_cache(std::move(cache))
    , m_root(std::move(sysfsRoot))
{
}

std::optional<BatteryHealth> LiveBatteryHealthReader::read()
{
    const platform::PowerSupplyState state = m_supply.state();
    if (!state.battery)
        return std::nullopt;
    // A refused native path becomes an empty folder, which costs only the capacities; the rest of
    // the record is still read.
    const QString folder =
        supplyFolder(m_root, state.battery->value(QStringLiteral("NativePath")).toString()).value_or(QString());
    const QVariantMap registry = registryFrom(*state.battery, state.linePowerOnline, state.onBattery, folder);
    // A reader without a cache works too, just without the system's verdict.
    const std::optional<SystemBatteryReport> report = m_cache ? m_cache->read() : std::nullopt;
    return BatteryHealthParser::parse(registry, report ? report->condition : std::nullopt,
                                      report ? report->maximumCapacityPercent : std::nullopt);
}

SwitchableBatteryReader::SwitchableBatteryReader(std::unique_ptr<BatteryHealthReading> wrapped)
    : m_wrapped(std::move(wrapped))
{
}

// The lock is held through the wrapped read. Reads therefore run one at a time, and
// setSuppressed() waits for one under way, so none is still running when it returns.
std::optional<BatteryHealth> SwitchableBatteryReader::read()
{
    std::lock_guard lock(m_lock);
    if (m_isSuppressed || !m_wrapped)
        return std::nullopt;
    return m_wrapped->read();
}

bool SwitchableBatteryReader::suppressed() const
{
    std::lock_guard lock(m_lock);
    return m_isSuppressed;
}

void SwitchableBatteryReader::setSuppressed(bool suppressed)
{
    std::lock_guard lock(m_lock);
    m_isSuppressed = suppressed;
}

namespace BatteryHealthFormatter {

namespace {
// Halves round away from zero: 30.5 gives 31.
long long whole(double value)
{
    return std::llround(value);
}

// Full 4386 over design 5000 is 87.72 and gives 88. Not capped at 100.
std::optional<long long> ratioPercent(const BatteryHealth &health)
{
    if (!health.fullCapacityMAh || !health.designCapacityMAh || *health.designCapacityMAh < 1)
        return std::nullopt;
    return whole(double(*health.fullCapacityMAh) / double(*health.designCapacityMAh) * 100);
}
} // namespace

// Gives five parts in a fixed order, for example "Battery 88% of new · 312 cycles · Condition Good
// · On battery · 31°C". The system's percentage comes before the computed ratio, which is marked
// "≈" as an estimate.
QString line(const BatteryHealth &h)
{
    QStringList parts;
    if (h.systemMaximumCapacityPercent)
        parts << QStringLiteral("Battery %1% of new").arg(*h.systemMaximumCapacityPercent);
    else if (const auto ratio = ratioPercent(h))
        parts << QStringLiteral("\u2248%1% of design").arg(*ratio);
    else
        parts << QStringLiteral("Battery no data");
    parts << (h.cycleCount ? QStringLiteral("%1 cycles").arg(*h.cycleCount) : QStringLiteral("Cycles no data"));
    parts << (h.systemCondition ? QStringLiteral("Condition ") + *h.systemCondition : QStringLiteral("Condition no data"));
    if (!h.powerSource)
        parts << QStringLiteral("Power no data");
    else if (*h.powerSource == BatteryPowerSource::Battery)
        parts << QStringLiteral("On battery");
    else if (*h.powerSource == BatteryPowerSource::AdapterCharging)
        parts << QStringLiteral("Charging");
    else
        parts << QStringLiteral("On power adapter");
    parts << (h.temperatureCelsius ? QStringLiteral("%1\u00b0C").arg(whole(*h.temperatureCelsius))
                                   : QStringLiteral("Temp no data"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// Follows the same order and the same preference as line(), in full words. The suffix adds the raw
// capacities to the first part, as in "battery capacity about 88 percent of design, 4386 of 5000
// milliamp hours".
QString spoken(const BatteryHealth &h)
{
    const QString suffix = h.fullCapacityMAh && h.designCapacityMAh
                               ? QStringLiteral(", %1 of %2 milliamp hours").arg(*h.fullCapacityMAh).arg(*h.designCapacityMAh)
                               : QString();
    QStringList parts;
    if (h.systemMaximumCapacityPercent)
        parts << QStringLiteral("Battery health %1 percent according to the system").arg(*h.systemMaximumCapacityPercent)
                     + suffix;
    else if (const auto ratio = ratioPercent(h))
        parts << QStringLiteral("battery capacity about %1 percent of design").arg(*ratio) + suffix;
    else
        parts << QStringLiteral("battery capacity no data");
    parts << (h.cycleCount ? QStringLiteral("%1 charge cycles").arg(*h.cycleCount)
                           : QStringLiteral("charge cycles no data"));
    parts << (h.systemCondition ? QStringLiteral("system condition ") + *h.systemCondition
                                : QStringLiteral("system condition no data"));
    if (!h.powerSource)
        parts << QStringLiteral("power source no data");
    else if (*h.powerSource == BatteryPowerSource::Battery)
        parts << QStringLiteral("running on battery");
    else if (*h.powerSource == BatteryPowerSource::AdapterCharging)
        parts << QStringLiteral("charging from the power adapter");
    else
        parts << QStringLiteral("on the power adapter, not charging");
    parts << (h.temperatureCelsius ? QStringLiteral("temperature %1 degrees Celsius").arg(whole(*h.temperatureCelsius))
                                   : QStringLiteral("temperature no data"));
    return parts.join(QStringLiteral(", "));
}

} // namespace BatteryHealthFormatter

} // namespace ferrick::sysmon
