// One agent sample over 500 processes (goal: under 20 ms): the proc listing
// of a temporary tree and the detector's observation.
#include "BenchRun.h"
#include "FerrickAwake/AgentActivity.h"
#include "FerrickAwake/ProcProcessListing.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace ferrick::awake;

// The tree is written once, before the timing starts, and stays as it is: each sample finds the
// same processor ticks, and only the time passed in moves on, by 5 a sample.
void agentSample(benchmark::State &state)
{
    QTemporaryDir proc;
    for (int pid = 1; pid <= 500; ++pid) {
        const QString folder = proc.path() + QStringLiteral("/%1").arg(pid);
        QDir().mkpath(folder);
        // Processes 1 to 10 have parent 1 and the rest hang below those ten: 25 gets parent 6, 30
        // gets parent 1. Every parent named therefore exists in the tree.
        const int parent = pid <= 10 ? 1 : 1 + pid % 10;
        QFile stat(folder + QStringLiteral("/stat"));
        if (stat.open(QIODevice::WriteOnly))
            stat.write(QStringLiteral("%1 (proc %1) S %2 1 1 0 -1 4194304 100 0 0 0 %3 %4 0 0 20 0 1 0 100 0 0 0\n")
                           .arg(pid)
                           .arg(parent)
                           .arg(pid * 3)
                           .arg(pid)
                           .toUtf8());
        QFile comm(folder + QStringLiteral("/comm"));
        // Ten of the 500 (50, 100, up to 500) are called claude, the other 490 worker.
        if (comm.open(QIODevice::WriteOnly))
            comm.write(pid % 50 == 0 ? "claude\n" : "worker\n");
    }
    AgentActivityMonitor monitor(std::make_unique<ProcProcessListing>(QFile::encodeName(proc.path()), 100),
                                 AgentActivityDetector());
    double now = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(monitor.isWorking(now += 5));
}
BENCHMARK(agentSample)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
