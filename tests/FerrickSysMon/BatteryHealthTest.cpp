/*
 * Follows battery data from its sources to the text shown to the user. registryFrom merges daemon
 * properties with files from a supply folder into one property map, the parser turns that map into
 * a BatteryHealth, and the formatter renders it as a short line or a spoken sentence. On a second
 * path fetchReport reads the system's verdict, and a cache limits how often that happens. Clock,
 * fetch and scheduling are passed into the cache, so its test decides when time moves and when
 * work runs.
 */
#include "FerrickSysMon/BatteryHealth.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ferrick::sysmon {
namespace {

// Lets a test name only the inputs it cares about. The registry is not optional here, so the case
// without one calls the parser directly.
std::optional<BatteryHealth> parse(const QVariantMap &registry, std::optional<QString> condition = std::nullopt,
                                   std::optional<int> percent = std::nullopt,
                                   std::optional<QVariantMap> pack = std::nullopt)
{
    return BatteryHealthParser::parse(registry, condition, percent, pack);
}

TEST(BatteryHealthParser, InstalledFlagAndEmptyProperties)
{
    EXPECT_EQ(BatteryHealthParser::parse(std::nullopt, {}, {}), std::nullopt);
    // A battery flagged as not installed gives no record even though a cycle count is present.
    EXPECT_EQ(parse({{QStringLiteral("BatteryInstalled"), qint64(0)}, {QStringLiteral("CycleCount"), qint64(3)}}),
              std::nullopt);
    // An empty map still gives a record, with its fields unset: nothing known is different from no
    // battery.
    EXPECT_EQ(parse({}), BatteryHealth());
}

// The value is a raw QVariant because its type matters as well as its number.
struct TemperatureRow {
    const char *name;
    QVariant value;
    std::optional<double> celsius;
};

class BatteryTemperature : public ::testing::TestWithParam<TemperatureRow>
{
};

TEST_P(BatteryTemperature, HundredthsWithinRange)
{
    // Whole hundredths of a degree become degrees, 3055 giving 30.55. Both limits, -2000 and
    // 12000, are accepted, one step beyond is not, and 0 means unknown. Fractions and text are
    // refused, not converted. A bad value clears only this field and the record survives, so the
    // dereference holds for each row.
    EXPECT_EQ(parse({{QStringLiteral("Temperature"), GetParam().value}})->temperatureCelsius, GetParam().celsius);
}

INSTANTIATE_TEST_SUITE_P(Rows, BatteryTemperature,
                         ::testing::Values(TemperatureRow{"Normal", qint64(3055), 30.55},
                                           TemperatureRow{"ZeroIsUnknown", qint64(0), std::nullopt},
                                           TemperatureRow{"Highest", qint64(12000), 120.0},
                                           TemperatureRow{"TooHot", qint64(12001), std::nullopt},
                                           TemperatureRow{"Lowest", qint64(-2000), -20.0},
                                           TemperatureRow{"TooCold", qint64(-2001), std::nullopt},
                                           TemperatureRow{"Fraction", 3055.5, std::nullopt},
                                           TemperatureRow{"Text", QStringLiteral("3055"), std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BatteryHealthParser, FieldsAndFallbacks)
{
    const QVariantMap pack{{QStringLiteral("BatteryData"), QVariantMap{{QStringLiteral("Temperature"), qint64(2500)}}}};
    EXPECT_EQ(parse({}, {}, {}, pack)->temperatureCelsius, 25.0) << "the pack's temperature when the battery has none";
    // The pack is used only when the battery has no temperature entry. An unreadable entry blocks
    // the fallback, so the pack's 25.0 is not used.
    EXPECT_EQ(parse({{QStringLiteral("Temperature"), QStringLiteral("x")}}, {}, {}, pack)->temperatureCelsius,
              std::nullopt);
    // A capacity may also sit in the BatteryData map nested in the registry itself.
    EXPECT_EQ(parse({{QStringLiteral("BatteryData"), QVariantMap{{QStringLiteral("DesignCapacity"), qint64(5000)}}}})
                  ->designCapacityMAh,
              5000);
    EXPECT_EQ(parse({{QStringLiteral("DesignCapacity"), qint64(0)}})->designCapacityMAh, std::nullopt);
    EXPECT_EQ(parse({{QStringLiteral("CycleCount"), qint64(-1)}})->cycleCount, std::nullopt);
    // Zero cycles is a real reading, while a design capacity of 0 is treated as unknown.
    EXPECT_EQ(parse({{QStringLiteral("CycleCount"), qint64(0)}})->cycleCount, 0);
    // A boolean is not taken as the number 1.
    EXPECT_EQ(parse({{QStringLiteral("CycleCount"), true}})->cycleCount, std::nullopt);
    // Being connected without a charging entry counts as idle, but charging without a connected
    // entry, below, gives no power source at all.
    EXPECT_EQ(parse({{QStringLiteral("ExternalConnected"), true}})->powerSource, BatteryPowerSource::AdapterIdle);
    EXPECT_EQ(parse({{QStringLiteral("ExternalConnected"), true}, {QStringLiteral("IsCharging"), true}})->powerSource,
              BatteryPowerSource::AdapterCharging);
    EXPECT_EQ(parse({{QStringLiteral("IsCharging"), true}})->powerSource, std::nullopt);
    EXPECT_EQ(parse({{QStringLiteral("ExternalConnected"), qint64(2)}})->powerSource, std::nullopt);
    // Blank text counts as no condition; other text is kept with its spaces, not trimmed.
    EXPECT_EQ(parse({}, QStringLiteral("   "))->systemCondition, std::nullopt);
    EXPECT_EQ(parse({}, QStringLiteral(" Good "))->systemCondition, QStringLiteral(" Good "));
    EXPECT_EQ(parse({}, {}, 0)->systemMaximumCapacityPercent, std::nullopt);
    EXPECT_EQ(parse({}, {}, 201)->systemMaximumCapacityPercent, std::nullopt);
    // 200 is the highest percentage accepted: 201 is dropped, and so is 0.
    EXPECT_EQ(parse({}, {}, 200)->systemMaximumCapacityPercent, 200);
}

TEST(BatteryHealthFormatter, WorkedExamples)
{
    // Filled by position: cycles, design capacity, full capacity, condition, power source,
    // temperature, system percentage. The formatter rounds 30.55 to 31.
    BatteryHealth health{512, 5000, 4382, std::nullopt, BatteryPowerSource::AdapterCharging, 30.55, 87};
    EXPECT_EQ(BatteryHealthFormatter::line(health),
              QStringLiteral("Battery 87% of new \u00b7 512 cycles \u00b7 Condition no data \u00b7 Charging \u00b7 31\u00b0C"));
    EXPECT_EQ(BatteryHealthFormatter::spoken(health),
              QStringLiteral("Battery health 87 percent according to the system, 4382 of 5000 milliamp hours, 512 "
                             "charge cycles, system condition no data, charging from the power adapter, temperature "
                             "31 degrees Celsius"));
    // Without the system's figure the share is worked out as 4382 / 5000 = 87.64%, shown as 88
    // with an "about" sign and the words "of design".
    health.systemMaximumCapacityPercent.reset();
    EXPECT_TRUE(BatteryHealthFormatter::line(health).startsWith(QStringLiteral("\u224888% of design \u00b7 ")));
    EXPECT_EQ(BatteryHealthFormatter::line(BatteryHealth()),
              QStringLiteral("Battery no data \u00b7 Cycles no data \u00b7 Condition no data \u00b7 Power no data "
                             "\u00b7 Temp no data"));
    EXPECT_EQ(BatteryHealthFormatter::spoken(BatteryHealth()),
              QStringLiteral("battery capacity no data, charge cycles no data, system condition no data, power source "
                             "no data, temperature no data"));
    // Halves round away from zero: 4375 / 5000 is 87.5% and shows as 88, and -0.5 shows as -1.
    BatteryHealth odd;
    odd.fullCapacityMAh = 4375;
    odd.designCapacityMAh = 5000;
    odd.temperatureCelsius = -0.5;
    EXPECT_TRUE(BatteryHealthFormatter::line(odd).startsWith(QStringLiteral("\u224888%")));
    EXPECT_TRUE(BatteryHealthFormatter::line(odd).endsWith(QStringLiteral("-1\u00b0C")));
}

// A temporary supply folder that is deleted with the object. The BAT0 folder does not exist until
// the first write, and the verdict test uses that for its empty case.
class SupplyFolder
{
public:
    // Returns void because ASSERT_TRUE needs it; a failed open leaves only this function, and the
    // test carries on. The file is closed when the function returns, so a reader sees the whole
    // text.
    void write(const char *name, const QByteArray &text)
    {
        QDir().mkpath(folder());
        QFile file(folder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QString folder() const { return root.path() + QStringLiteral("/BAT0"); }
    QTemporaryDir root;
};

TEST(LiveBatteryHealthReader, DaemonPropertiesAndSupplyFolderMakeTheRecord)
{
    SupplyFolder sysfs;
    // Energy divided by voltage gives the charge: 57000000 / 11400000 = 5 Ah, or 5000 mAh, and
    // 49950000 / 11400000 = 4.38158 Ah, rounded to 4382 mAh.
    sysfs.write("energy_full_design", "57000000\n");
    sysfs.write("energy_full", "49950000\n");
    sysfs.write("voltage_min_design", "11400000\n");
    // The daemon gives the temperature in degrees, while the parser expects hundredths, so
    // registryFrom has to convert it for 30.55 to come out again.
    const QVariantMap battery{{QStringLiteral("IsPresent"), true},       {QStringLiteral("ChargeCycles"), 512},
                              {QStringLiteral("Temperature"), 30.55},    {QStringLiteral("State"), 1u},
                              {QStringLiteral("NativePath"), "BAT0"}};
    const QVariantMap registry = LiveBatteryHealthReader::registryFrom(battery, true, false, sysfs.folder());
    const std::optional<BatteryHealth> health = BatteryHealthParser::parse(registry, {}, {});
    ASSERT_TRUE(health);
    EXPECT_EQ(*health, (BatteryHealth{512, 5000, 4382, std::nullopt, BatteryPowerSource::AdapterCharging, 30.55,
                                      std::nullopt}));

    // The energy files are still there and would give 5000, so 4000 proves that the charge file
    // was preferred.
    sysfs.write("charge_full_design", "4000000\n");
    // With the first flag unknown, the second one decides: true makes ExternalConnected false.
    const QVariantMap byCharge = LiveBatteryHealthReader::registryFrom(battery, std::nullopt, true, sysfs.folder());
    EXPECT_EQ(byCharge.value(QStringLiteral("DesignCapacity")), QVariant(qint64(4000))) << "charge wins over energy";
    EXPECT_EQ(byCharge.value(QStringLiteral("ExternalConnected")), QVariant(false));
}

TEST(LiveBatteryHealthReader, SupplyFolderAcceptsOnlyPlainNames)
{
    EXPECT_EQ(LiveBatteryHealthReader::supplyFolder(QStringLiteral("/r"), QStringLiteral("BAT0")), QStringLiteral("/r/BAT0"));
    // The name is joined to a root folder, so dots, separators, blanks and an empty name are
    // refused. A full path is refused too, not cut down to its last part.
    for (const char *path : {"..", ".", "../../etc", "/sys/class/power_supply/BAT0", "", "BAT 0"})
        EXPECT_EQ(LiveBatteryHealthReader::supplyFolder(QStringLiteral("/r"), QString::fromUtf8(path)), std::nullopt)
            << path;
}

TEST(LiveBatteryHealthReader, SystemVerdictFromHealthAttributeAndCapacity)
{
    SupplyFolder sysfs;
    // Neither folder nor capacity exists yet, so there is nothing to report.
    EXPECT_EQ(LiveBatteryHealthReader::fetchReport(sysfs.folder(), std::nullopt), std::nullopt);
    sysfs.write("health", "Good\n");
    // The line break is removed from the verdict, and 87.5 rounds to 88.
    EXPECT_EQ(LiveBatteryHealthReader::fetchReport(sysfs.folder(), 87.5), (SystemBatteryReport{QStringLiteral("Good"), 88}));
    sysfs.write("health", "Unknown\n");
    // "Unknown" counts as no verdict and 0.2 rounds to 0, which counts as no percentage; with both
    // gone there is no report.
    EXPECT_EQ(LiveBatteryHealthReader::fetchReport(sysfs.folder(), 0.2), std::nullopt);
}

TEST(BatteryConditionCache, RefreshesAtMostEveryIntervalAndKeepsTheLastGoodReport)
{
    double now = 0;
    // Scheduled work waits here until the test runs it, which keeps a fetch in flight for as long
    // as needed.
    std::vector<std::function<void()>> pending;
    std::optional<SystemBatteryReport> next = SystemBatteryReport{QStringLiteral("Good"), 90};
    int fetches = 0;
    BatteryConditionCache cache(
        600, [&now] { return now; },
        [&] {
            ++fetches;
            return next;
        },
        [&pending](std::function<void()> work) { pending.push_back(std::move(work)); });
    // A read does not wait: it returns what is stored, here nothing, and schedules a fetch.
    EXPECT_EQ(cache.read(), std::nullopt);
    EXPECT_EQ(cache.read(), std::nullopt) << "in flight: nothing new starts";
    ASSERT_EQ(pending.size(), 1u);
    pending.back()();
    now = 599.9;
    // 599.9 is still inside the 600 interval, so the stored report is returned and nothing is
    // scheduled; at 600 exactly a refresh is due.
    EXPECT_EQ(cache.read(), next);
    EXPECT_EQ(pending.size(), 1u);
    now = 600;
    // From here the fetch finds nothing, which plays the part of a failure.
    next.reset();
    cache.read();
    ASSERT_EQ(pending.size(), 2u);
    pending.back()();
    EXPECT_EQ(cache.read(), (SystemBatteryReport{QStringLiteral("Good"), 90})) << "a failed fetch keeps the report";
    EXPECT_EQ(fetches, 2);
}

class CountingReader final : public BatteryHealthReading
{
public:
    std::optional<BatteryHealth> read() override
    {
        ++reads;
        return BatteryHealth();
    }
    int reads = 0;
};

TEST(SwitchableBatteryReader, SuppressedReadsAskNothing)
{
    auto counting = std::make_unique<CountingReader>();
    // Taken before the move, since the reader owns the object afterwards; the pointer is valid
    // only while the reader lives.
    CountingReader *inner = counting.get();
    SwitchableBatteryReader reader(std::move(counting));
    reader.setSuppressed(true);
    // Suppression must stop the call itself, not just hide its result, so the inner count has to
    // stay at 0.
    EXPECT_EQ(reader.read(), std::nullopt);
    EXPECT_EQ(inner->reads, 0);
    reader.setSuppressed(false);
    EXPECT_EQ(reader.read(), BatteryHealth());
    EXPECT_EQ(inner->reads, 1);
}

} // namespace
} // namespace ferrick::sysmon
