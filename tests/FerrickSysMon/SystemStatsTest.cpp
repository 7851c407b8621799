/*
 * Checks the path from the kernel's counters to the shown text. The reader parses files in the
 * proc format into a sample of running totals, the calculator derives shares and rates from two
 * samples, the sampler keeps the previous sample between ticks, and the formatter writes the
 * result as a short or a spoken line. Temporary files and scripted readers supply the input, so
 * the expected numbers are exact.
 */
#include "FerrickSysMon/SystemStats.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

namespace ferrick::sysmon {
namespace {

SystemSample ticks(std::uint64_t user, std::uint64_t system, std::uint64_t idle, std::uint64_t nice)
{
    SystemSample s;
    s.cpuUserTicks = user;
    s.cpuSystemTicks = system;
    s.cpuIdleTicks = idle;
    s.cpuNiceTicks = nice;
    return s;
}

TEST(SystemStatsCalculator, ProcessorShareCountsOnlyForwardDeltas)
{
    // The deltas are 60 user, 20 system, 160 idle and 10 nice, 250 in all; the busy part is 90,
    // and 90 / 250 = 0.36.
    EXPECT_DOUBLE_EQ(SystemStatsCalculator::derive(ticks(100, 50, 800, 0), ticks(160, 70, 960, 10)).cpuFraction, 0.36);
    // A user counter that wrapped contributes nothing; the others still count.
    EXPECT_DOUBLE_EQ(
        SystemStatsCalculator::derive(ticks(4294967290u, 50, 800, 0), ticks(5, 70, 880, 0)).cpuFraction, 0.2);
    // Equal samples have a total delta of zero, which must give 0 and not a division by zero.
    EXPECT_EQ(SystemStatsCalculator::derive(ticks(1, 2, 3, 4), ticks(1, 2, 3, 4)).cpuFraction, 0);
}

TEST(SystemStatsCalculator, MemoryAndNetworkRates)
{
    SystemSample before;
    SystemSample after;
    after.ramTotalBytes = 16ull << 30;
    after.ramUsedBytes = 8ull << 30;
    before.netReceivedBytes = 1000000;
    after.netReceivedBytes = 3000000;
    before.netSentBytes = 500;
    after.netSentBytes = 100;
    before.timestamp = 10;
    after.timestamp = 12;
    // Received bytes grew by 2000000 in 2 seconds, hence 1000000 per second; 8 of 16 GiB in use is
    // 0.5.
    const SystemStats stats = SystemStatsCalculator::derive(before, after);
    EXPECT_EQ(stats.ramFraction, 0.5);
    EXPECT_EQ(stats.rxBytesPerSec, 1000000);
    EXPECT_EQ(stats.txBytesPerSec, 0) << "a sum that went backwards";
    after.timestamp = 10;
    EXPECT_EQ(SystemStatsCalculator::derive(before, after).rxBytesPerSec, 0) << "no time passed";
    // A total of zero must not be divided by.
    after.ramTotalBytes = 0;
    EXPECT_EQ(SystemStatsCalculator::derive(before, after).ramFraction, 0);
}

class ScriptedReader final : public SystemStatsReading
{
public:
    SystemSample read() override
    {
        if (fail)
            throw SystemStatsReadError(QStringLiteral("/proc/stat"), EIO);
        // Idle starts at 100 and grows as fast as user, so a step of the user count from 0 to 100
        // adds 100 to each and gives a share of 0.5.
        SystemSample s = ticks(user, 0, 100 + user, 0);
        s.timestamp = time;
        return s;
    }
    bool fail = false;
    std::uint64_t user = 0;
    double time = 0;
};

TEST(SystemMonitorSampler, FirstTickIsEmptyAndAFailedReadKeepsThePreviousSample)
{
    ScriptedReader reader;
    SystemMonitorSampler sampler(reader);
    // A share needs two samples, so the first tick just stores its own.
    EXPECT_EQ(sampler.tick(), std::nullopt);
    reader.fail = true;
    EXPECT_THROW(sampler.tick(), SystemStatsReadError);
    // The reader still fails here: where tick() throws, tickIndicator() gives no text.
    EXPECT_EQ(sampler.tickIndicator(), std::nullopt);
    reader.fail = false;
    reader.user = 100;
    reader.time = 2;
    const std::optional<SystemStats> stats = sampler.tick();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->cpuFraction, 0.5) << "measured against the last good sample";
}

struct BytesRow {
    const char *name;
    std::uint64_t bytes;
    const char *text;
};

class BytesShort : public ::testing::TestWithParam<BytesRow>
{
};

TEST_P(BytesShort, Text)
{
    EXPECT_EQ(SystemMonitorFormatter::bytesShort(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// The unit is chosen before rounding: 1048575 is still below a mega, and 1023.999 K then rounds to
// 1024.0K. Whole bytes have no decimal, and tera is the largest unit, so 2^50 bytes stay 1024.0T.
INSTANTIATE_TEST_SUITE_P(Rows, BytesShort,
                         ::testing::Values(BytesRow{"Zero", 0, "0B"}, BytesRow{"JustBelowAKilo", 1023, "1023B"},
                                           BytesRow{"Kilo", 1024, "1.0K"}, BytesRow{"KiloAndHalf", 1536, "1.5K"},
                                           BytesRow{"RoundsUpWithinK", 1048575, "1024.0K"},
                                           BytesRow{"Mega", 1048576, "1.0M"},
                                           BytesRow{"StaysInTera", 1ull << 50, "1024.0T"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SystemMonitorFormatter, IndicatorAndSpokenLines)
{
    SystemStats stats;
    stats.cpuFraction = 0.36;
    stats.ramUsedBytes = 8589934592ull;
    stats.rxBytesPerSec = 1000000;
    stats.txBytesPerSec = 2048;
    // Units are powers of 1024: 1000000 / 1024 = 976.56, shown as 976.6K.
    EXPECT_EQ(SystemMonitorFormatter::indicator(stats),
              QStringLiteral("CPU 36% \u00b7 RAM 8.0G \u00b7 \u2193976.6K/s \u2191" "2.0K/s"));
    EXPECT_EQ(SystemMonitorFormatter::spoken(stats),
              QStringLiteral("CPU 36 percent, memory 8.0 gigabytes, download 976.6 kilobytes per second, upload 2.0 "
                             "kilobytes per second"));
    // The odd rates are there for the last check: a negative one shows as 0B/s, and 0.5 rounds up
    // to 1B/s.
    const auto cpu = [](double fraction) {
        SystemStats s;
        s.cpuFraction = fraction;
        s.rxBytesPerSec = -5;
        s.txBytesPerSec = 0.5;
        return SystemMonitorFormatter::indicator(s);
    };
    EXPECT_TRUE(cpu(0.125).startsWith(QStringLiteral("CPU 13%"))) << "halves away from zero";
    // Shares outside the range are clamped to 100 percent, and one that is not a number shows as
    // 0.
    EXPECT_TRUE(cpu(1.7).startsWith(QStringLiteral("CPU 100%")));
    EXPECT_TRUE(cpu(std::nan("")).startsWith(QStringLiteral("CPU 0%")));
    EXPECT_TRUE(cpu(0).endsWith(QStringLiteral("\u21930B/s \u2191" "1B/s")));
}

class ProcRoot
{
public:
    void write(const char *name, const QByteArray &bytes)
    {
        // The file is closed when the function ends, so its bytes are on disk before a reader
        // opens it.
        QFile file(dir.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

TEST(ProcSystemStatsReader, ReadsTicksMemoryNetworkAndClock)
{
    ProcRoot proc;
    proc.write("stat", "cpu  100 5 50 800 20 3 2 1 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1\n");
    proc.write("meminfo", "MemTotal:       16000 kB\nMemFree:        1000 kB\nMemAvailable:    6000 kB\n");
    ProcSystemStatsReader reader(proc.dir.path(), [] { return std::pair<std::uint64_t, std::uint64_t>{7, 9}; },
                                 [] { return 42.5; });
    const SystemSample sample = reader.read();
    // System is 50 plus 3, 2 and 1 for interrupts, soft interrupts and stolen time, 56 in all;
    // idle is 800 plus 20 waiting for I/O. Used memory is total less available, 16000 - 6000 =
    // 10000 kB, in bytes. The cpu0 line must not be added.
    EXPECT_EQ(sample, (SystemSample{100, 56, 820, 5, 10000 * 1024, 16000 * 1024, 7, 9, 42.5}));
}

TEST(ProcSystemStatsReader, ErrorsNameTheFileAndTheErrorNumber)
{
    ProcRoot proc;
    ProcSystemStatsReader reader(proc.dir.path(), [] { return std::pair<std::uint64_t, std::uint64_t>{}; });
    try {
        reader.read();
        FAIL() << "no stat file";
    } catch (const SystemStatsReadError &error) {
        // Neither file exists yet, so the error also shows that stat is read before meminfo.
        EXPECT_EQ(error, SystemStatsReadError(proc.dir.path() + QStringLiteral("/stat"), ENOENT));
    }
    proc.write("stat", "cpu 1 2 3 4 5 6 7 8\n");
    proc.write("meminfo", "MemTotal: 10 kB\n");
    try {
        reader.read();
        FAIL() << "no MemAvailable";
    } catch (const SystemStatsReadError &error) {
        // The file can be read but lacks a needed entry, so the error number is EINVAL and not one
        // from opening it.
        EXPECT_EQ(error, SystemStatsReadError(proc.dir.path() + QStringLiteral("/meminfo"), EINVAL));
    }
}

} // namespace
} // namespace ferrick::sysmon
