// One readout refresh (goal: under 1 ms): a sample of proc files in a
// temporary folder, a battery read and both formatters.
#include "BenchRun.h"
#include "FerrickSysMon/BatteryHealth.h"
#include "FerrickSysMon/SystemReadout.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace ferrick;

// Measures a readout refresh on fixed input: stat and meminfo files written once, a battery
// reading held in code, and a hand-driven clock and queue. Setup and start come before the timed
// loop; each iteration then advances the queue by one cadence and asks for the finished line. No
// real waiting is involved.
class FixedHealth final : public sysmon::BatteryHealthReading
{
public:
    std::optional<sysmon::BatteryHealth> read() override
    {
        // The last value agrees with the two capacities: 4382 / 5000 is 87.6 %, rounded to 88.
        return sysmon::BatteryHealth{512, 5000, 4382, QStringLiteral("Good"), sysmon::BatteryPowerSource::Battery, 30.5,
                                     88};
    }
};

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void readoutRefresh(benchmark::State &state)
{
    QTemporaryDir proc;
    QByteArray stat = "cpu  1234567 5678 234567 98765432 12345 0 4567 0 0 0\n";
    // Each core line holds about a sixteenth of the total line above, rounded down: 1234567 / 16
    // gives 77160.
    for (int cpu = 0; cpu < 16; ++cpu)
        stat += "cpu" + QByteArray::number(cpu) + " 77160 354 14660 6172839 771 0 285 0 0 0\n";
    stat += "intr 123456789 0 0 0\nctxt 987654321\nbtime 1700000000\nprocesses 123456\n";
    write(proc.path() + QStringLiteral("/stat"), stat);
    QByteArray meminfo;
    meminfo += "MemTotal:       32000000 kB\nMemFree:         1000000 kB\nMemAvailable:   12000000 kB\n";
    // Filler lines after the three named ones, bringing the file to 53 lines to read through.
    for (int i = 0; i < 50; ++i)
        meminfo += "Field" + QByteArray::number(i) + ":        12345 kB\n";
    write(proc.path() + QStringLiteral("/meminfo"), meminfo);
    sysmon::ProcSystemStatsReader reader(proc.path());
    FixedHealth health;
    platform::ManualClock clock(1000000);
    platform::ManualMainQueue queue(clock);
    platform::MemoryDefaultsStore defaults;
    // Declared after everything it is given, so it is destroyed first.
    sysmon::SystemReadout readout(reader, health, defaults, queue, clock);
    readout.start();
    for (auto _ : state) {
        // Each advance runs exactly one refresh.
        queue.advance(sysmon::SystemReadout::cadenceSeconds);
        benchmark::DoNotOptimize(readout.line());
    }
}
BENCHMARK(readoutRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
