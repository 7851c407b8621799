// On a private X desktop (Xvfb, openbox, xcompmgr): the time from a click on
// the compact notch to the first painted frame of the expanded panel, and the
// CPU a shown compact surface uses while nothing happens.
#include "BenchRun.h"
#include "X11Desktop.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using ferrick::hub::testsupport::LineProcess;
using ferrick::hub::testsupport::X11Desktop;

namespace {

// ONDREL_BINARY_DIR has to be defined as a string literal, because it is joined to the rest of the
// path at compile time.
QString harnessPath()
{
    return QStringLiteral(ONDREL_BINARY_DIR "/tests/FerrickHub/NotchSurfaceHarness");
}

// Returns null when the harness prints no "ready" line. Both benchmarks declare the desktop before
// the harness, so the harness is destroyed first.
std::unique_ptr<LineProcess> startHarness(const X11Desktop &desktop)
{
    QProcessEnvironment env = desktop.environment();
    env.insert(QStringLiteral("ONDREL_SIMULATED_NOTCH"), QStringLiteral("*=32x200"));
    auto harness = std::make_unique<LineProcess>(harnessPath(), QStringList{QStringLiteral("--paint-probe")}, env);
    if (harness->waitForLine(QStringLiteral("ready")).isEmpty())
        return nullptr;
    // With --sync, xdotool blocks until a visible window matches, so the first click cannot come
    // before the surface is on screen. The anchors keep out windows that merely contain the name.
    desktop.xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                     QStringLiteral("--name"), QStringLiteral("^Ondrel$")});
    return harness;
}

/// User plus system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    // The command name stands in parentheses and may itself hold spaces or a ')', so only the last
    // ')' marks its end. A process that is gone gives an empty text and so 0.
    const auto close = content.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(content.substr(close + 2));
    std::string skip;
    // The text now starts at field 3, the state. Skipping 11 fields (3 to 13) leaves utime (14)
    // and stime (15), which cover all threads of the process but not its children.
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    // The fields count clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
    return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void BM_ClickToFirstExpandedFrame(benchmark::State &state)
{
    X11Desktop desktop;
    if (!desktop.isRunning()) {
        state.SkipWithError(qPrintable(desktop.failure()));
        return;
    }
    auto harness = startHarness(desktop);
    if (!harness) {
        state.SkipWithError("the harness did not start");
        return;
    }
    for (auto _ : state) {
        desktop.xdotool({QStringLiteral("mousemove"), QStringLiteral("756"), QStringLiteral("10"),
                         QStringLiteral("click"), QStringLiteral("1")});
        const QString painted = harness->waitForLine(QStringLiteral("expand-painted "));
        if (painted.isEmpty()) {
            state.SkipWithError("no expanded frame");
            return;
        }
        // The harness reports milliseconds and the library wants seconds: "expand-painted 12.5"
        // becomes 0.0125.
        state.SetIterationTime(painted.section(QLatin1Char(' '), 1, 1).toDouble() / 1000.0);
        // Close again with Escape (not measured); a click inside the open panel keeps it open.
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("Escape")});
        // The next click must meet the compact surface again, or it would land in the open panel
        // and expand nothing.
        harness->waitForLine(QStringLiteral("state compact"));
    }
}
BENCHMARK(BM_ClickToFirstExpandedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IdleCpuOfCompactSurface(benchmark::State &state)
{
    X11Desktop desktop;
    if (!desktop.isRunning()) {
        state.SkipWithError(qPrintable(desktop.failure()));
        return;
    }
    auto harness = startHarness(desktop);
    if (!harness) {
        state.SkipWithError("the harness did not start");
        return;
    }
    harness->send(QStringLiteral("pid"));
    const qint64 pid = harness->waitForLine(QStringLiteral("pid ")).section(QLatin1Char(' '), 1, 1).toLongLong();
    // A long window keeps the tick's coarseness small: at 100 ticks a second, one tick is 0.2 % of
    // 5 s.
    const double windowSeconds = 5.0;
    for (auto _ : state) {
        const double before = cpuSeconds(pid);
        QThread::msleep(static_cast<unsigned long>(windowSeconds * 1000));
        const double used = cpuSeconds(pid) - before;
        // A percentage of one processor: 0.05 s used in 5 s gives 1.
        state.counters["cpu_percent"] = 100.0 * used / windowSeconds;
        state.SetIterationTime(windowSeconds);
    }
}
BENCHMARK(BM_IdleCpuOfCompactSurface)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
