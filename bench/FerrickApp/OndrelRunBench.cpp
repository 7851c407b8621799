// The whole application as a person starts it: from the program's start to the
// compact glance on screen (the notch window mapped at its glance width), then
// its proportional memory (PSS) and processor use while it sits idle for 30 s
// with every feature of the build running. Goals: PSS at most 40 MB, processor
// at most 0.05 % of one core.
#include "BenchRun.h"
#include "DesktopWindows.h"
#include "OndrelProcess.h"
#include "PrivateDesktop.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <unistd.h>

using namespace std::chrono_literals;
using ferrick::e2e::DesktopWindows;
using ferrick::e2e::OndrelProcess;
using ferrick::e2e::PrivateDesktop;
using ferrick::e2e::WindowInfo;

namespace {

/// Proportional set size in kilobytes (smaps_rollup), 0 when unreadable.
double pssKilobytes(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

/// Processor time of every thread in seconds (schedstat counts nanoseconds;
/// /proc/<pid>/stat only 10 ms ticks), -1 when unreadable.
double processorSeconds(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    if (!tasks.exists())
        return -1;
    double nanoseconds = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            nanoseconds += file.readAll().split(' ').first().toDouble();
    }
    return nanoseconds / 1e9;
}

void ColdStartAndIdle(benchmark::State &state)
{
    for (auto _ : state) {
        PrivateDesktop desktop;
        if (!desktop.isRunning()) {
            state.SkipWithError(desktop.failure().toStdString().c_str());
            return;
        }
        DesktopWindows windows(desktop.displayName());
        const auto started = std::chrono::steady_clock::now();
        OndrelProcess ondrel(desktop, {{}, {{QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32")}}});
        const pid_t pid = ondrel.pid();
        const auto glance = windows.waitForWindowOf(
            pid, [](const WindowInfo &w) { return w.isViewable && w.geometry.width() > 220; }, 60s);
        const auto shown = std::chrono::steady_clock::now();
        if (!glance) {
            state.SkipWithError("no glance on screen within 60 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());

        // Idle: past the banner and every start-up task.
        QThread::sleep(10);
        const double before = processorSeconds(pid);
        QThread::sleep(30);
        const double after = processorSeconds(pid);
        state.counters["idle_PSS_MB"] = pssKilobytes(pid) / 1024.0;
        state.counters["idle_CPU_percent"] = before < 0 || after < 0 ? -1 : (after - before) / 30.0 * 100.0;
        ondrel.terminate();
        ondrel.waitForExit(30s);
    }
}

} // namespace

BENCHMARK(ColdStartAndIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
