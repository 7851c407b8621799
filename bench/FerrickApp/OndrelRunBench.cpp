// The whole application as a person starts it, once under a notch and once as
// the edge bubble (what a screen without a notch shows): from the program's
// start to its compact window on screen, then its proportional memory (PSS),
// processor ticks (10 ms each) and the main thread's wake-ups while it sits
// idle for 60 s with every feature of the build running and the pointer away.
// Goals: PSS at most 40 MB, at most 3 ticks (0.05 % of one core); a run over
// the tick goal fails (`make bench` then fails).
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

/// Processor time in clock ticks (utime + stime) of the process (`thread` 0)
/// or of one of its threads, -1 when unreadable.
long long processTicks(pid_t pid, pid_t thread = 0)
{
    QFile file(thread ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(thread)
                      : QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = file.readAll();
    // Fields after the command name (which may hold spaces) start at state (3).
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

/// How often the main thread went to sleep and was woken (its context switches), -1 when unreadable.
long long mainThreadWakeups(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    long long switches = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return switches;
}

constexpr long long idleTickGoal = 3;
constexpr int idleSeconds = 60;

/// Argument 1: under a simulated notch; 0: the edge bubble.
void ColdStartAndIdle(benchmark::State &state)
{
    const bool notch = state.range(0) == 1;
    for (auto _ : state) {
        PrivateDesktop desktop;
        if (!desktop.isRunning()) {
            state.SkipWithError(desktop.failure().toStdString().c_str());
            return;
        }
        DesktopWindows windows(desktop.displayName());
        const auto started = std::chrono::steady_clock::now();
        OndrelProcess::Options options;
        // The test build's main-thread watch would wake the loop itself.
        options.environment[QStringLiteral("ONDREL_TEST_STALL_LOG")] = QString();
        if (notch)
            options.environment[QStringLiteral("ONDREL_SIMULATED_NOTCH")] = QStringLiteral("*=32");
        OndrelProcess ondrel(desktop, options);
        const pid_t pid = ondrel.pid();
        // The notch's glance spans the notch; the bubble's tab or orb is small.
        const auto glance = windows.waitForWindowOf(
            pid,
            [notch](const WindowInfo &w) {
                return w.isViewable && (notch ? w.geometry.width() > 220 : w.geometry.width() < 120);
            },
            60s);
        const auto shown = std::chrono::steady_clock::now();
        if (!glance) {
            state.SkipWithError("no glance on screen within 60 s");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(shown - started).count());

        // Idle: past the banner and every start-up task.
        QThread::sleep(10);
        const double before = processorSeconds(pid);
        const long long ticksBefore = processTicks(pid);
        const long long mainTicksBefore = processTicks(pid, pid);
        const long long wakeupsBefore = mainThreadWakeups(pid);
        QThread::sleep(idleSeconds);
        const double after = processorSeconds(pid);
        const long long ticks = processTicks(pid) - ticksBefore;
        const long long mainTicks = processTicks(pid, pid) - mainTicksBefore;
        const long long wakeups = mainThreadWakeups(pid) - wakeupsBefore;
        state.counters["idle_main_ticks"] = double(mainTicks);
        state.counters["idle_PSS_MB"] = pssKilobytes(pid) / 1024.0;
        state.counters["idle_CPU_percent"] = before < 0 || after < 0 ? -1 : (after - before) / idleSeconds * 100.0;
        state.counters["idle_ticks"] = double(ticks);
        state.counters["idle_main_wakeups"] = double(wakeups);
        ondrel.terminate();
        ondrel.waitForExit(30s);
        if (ticks > idleTickGoal) {
            // The table leaves out the counters of a failed run: the figures go in its message.
            state.SkipWithError(QStringLiteral("%1 ticks in %2 s at rest (the main thread %3, woken %4 times), over "
                                               "the goal of %5")
                                    .arg(ticks)
                                    .arg(idleSeconds)
                                    .arg(mainTicks)
                                    .arg(wakeups)
                                    .arg(idleTickGoal)
                                    .toStdString()
                                    .c_str());
            return;
        }
    }
}

} // namespace

BENCHMARK(ColdStartAndIdle)->ArgName("notch")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
