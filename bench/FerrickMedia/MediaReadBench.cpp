// One `mpris-adapter read` (a process start, the bus's list of names, the
// player's properties, the answer) against the player fixture on a private
// session bus. The one-shot reader runs it when the panel opens and every 5 s
// while it is open and something plays; the goal is under 100 ms.
#include "BenchRun.h"
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <sys/resource.h>

namespace {

QProcessEnvironment busEnvironment;

/// The CPU time the finished children of this process have used, in milliseconds.
double childrenCpuMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void OneShotRead(benchmark::State &state)
{
    // The helper's own CPU time per read: on a loaded machine the wall clock
    // mostly measures the wait for a processor.
    const double cpuBefore = childrenCpuMilliseconds();
    for (auto _ : state) {
        QProcess read;
        read.setProcessEnvironment(busEnvironment);
        read.start(QStringLiteral(ONDREL_MPRIS_ADAPTER), {QStringLiteral("read")});
        if (!read.waitForFinished(5000) || read.exitCode() != 0
            || !read.readAllStandardOutput().contains("\"title\":\"Track 1\"")) {
            state.SkipWithError("the read did not answer with the fixture's track");
            return;
        }
    }
    state.counters["helperCpuMs"] =
        benchmark::Counter((childrenCpuMilliseconds() - cpuBefore) / double(state.iterations()));
}
BENCHMARK(OneShotRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A session bus of our own, so the desktop's players do not count.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                             QStringLiteral("--print-address=1")});
    if (!bus.waitForReadyRead(5000)) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    busEnvironment = QProcessEnvironment::systemEnvironment();
    busEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                          QString::fromUtf8(bus.readLine()).trimmed());
    QProcess player;
    player.setProcessEnvironment(busEnvironment);
    player.start(QStringLiteral(ONDREL_MPRIS_FIXTURE),
                 {QStringLiteral("--title"), QStringLiteral("Track 1"), QStringLiteral("--artist"),
                  QStringLiteral("Artist A"), QStringLiteral("--album"), QStringLiteral("Album")});
    while (player.waitForReadyRead(5000))
        if (player.readAllStandardOutput().contains("ready"))
            break;
    const int status = ferrick::bench::run(argc, argv);
    player.kill();
    player.waitForFinished();
    bus.kill();
    bus.waitForFinished();
    return status;
}
