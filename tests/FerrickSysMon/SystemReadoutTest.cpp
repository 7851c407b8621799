/*
 * Checks the readout's life from start to stop on a manual clock and queue, so that time passes
 * only when a test advances it. A start shows a recent enough cached line and the battery, and
 * takes the first sample; the line itself needs a second sample one interval later, and is then
 * cached with its time.
 */
#include "FerrickSysMon/BatteryHealth.h"
#include "FerrickSysMon/SystemReadout.h"

#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

namespace ferrick::sysmon {
namespace {

class StepReader final : public SystemStatsReading
{
public:
    SystemSample read() override
    {
        ++reads;
        SystemSample s;
        // User and idle ticks grow by the same 10 per read, so each pair of samples gives 10 / (10
        // + 10) = 50 percent and the text never changes.
        s.cpuUserTicks = std::uint64_t(reads) * 10;
        s.cpuIdleTicks = std::uint64_t(reads) * 10;
        s.ramUsedBytes = 1024;
        s.ramTotalBytes = 4096;
        s.timestamp = reads * 2.0;
        return s;
    }
    int reads = 0;
};

class FixedBattery final : public BatteryHealthReading
{
public:
    std::optional<BatteryHealth> read() override { return health; }
    std::optional<BatteryHealth> health = BatteryHealth();
};

class SystemReadoutTest : public ::testing::Test
{
protected:
    platform::ManualClock clock{1000000};
    platform::ManualMainQueue queue{clock};
    platform::MemoryDefaultsStore defaults;
    StepReader reader;
    FixedBattery battery;
    // Declared last because it is built from the members above, and so it is also destroyed before
    // them.
    SystemReadout readout{reader, battery, defaults, queue, clock};
    const QString line = QStringLiteral("CPU 50% \u00b7 RAM 1.0K \u00b7 \u21930B/s \u21910B/s");
};

TEST_F(SystemReadoutTest, FirstRefreshGivesTheBatteryThenTheLineAfterOneIntervalAndCachesIt)
{
    int changes = 0;
    const core::Subscription watched = readout.changed.connect([&changes] { ++changes; });
    readout.start();
    readout.start();
    EXPECT_EQ(reader.reads, 1) << "a second start does nothing";
    EXPECT_TRUE(readout.batteryLine());
    EXPECT_EQ(readout.line(), std::nullopt);
    queue.advance(2.0);
    EXPECT_EQ(readout.line(), line);
    EXPECT_EQ(defaults.stringValue(SystemReadout::cachedLineKey), line);
    EXPECT_EQ(defaults.doubleValue(SystemReadout::cachedTimestampKey), clock.now());
    // One change for the battery at the start and one for the first line.
    EXPECT_EQ(changes, 2);
    queue.advance(2.0);
    EXPECT_EQ(reader.reads, 3);
    EXPECT_EQ(changes, 2) << "equal texts are silent";

    battery.health.reset();
    readout.stop();
    queue.advance(10);
    EXPECT_EQ(reader.reads, 3) << "stopped";
    EXPECT_EQ(readout.line(), line) << "the texts stay";
}

struct CacheRow {
    const char *name;
    double ageSeconds;
    bool shown;
};

class ReadoutCache : public SystemReadoutTest, public ::testing::WithParamInterface<CacheRow>
{
};

TEST_P(ReadoutCache, CachedLineShowsAtOnceOnlyWhenFresh)
{
    defaults.setValue(SystemReadout::cachedLineKey, QStringLiteral("cached"));
    // The age is taken back from the manual clock: 600 seconds gives a stamp of 999400. A negative
    // age puts the stamp ahead of the clock.
    defaults.setValue(SystemReadout::cachedTimestampKey, clock.now() - GetParam().ageSeconds);
    readout.start();
    EXPECT_EQ(readout.line(), GetParam().shown ? std::optional(QStringLiteral("cached")) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Rows, ReadoutCache,
                         ::testing::Values(CacheRow{"TenMinutes", 600, true}, CacheRow{"SixteenMinutes", 960, false},
                                           CacheRow{"InTheFuture", -60, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SystemReadoutTest, StampThatIsNotANumberCountsAsNone)
{
    defaults.setValue(SystemReadout::cachedLineKey, QStringLiteral("cached"));
    // The text spells the current time, so it would count as fresh if it were converted to a
    // number.
    defaults.setValue(SystemReadout::cachedTimestampKey, QStringLiteral("1000000"));
    readout.start();
    EXPECT_EQ(readout.line(), std::nullopt);
}

} // namespace
} // namespace ferrick::sysmon
