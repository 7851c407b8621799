// The dock tracker's work on its thread for one pointer move once the server
// has said where the pointer is: the hit test over the dock windows and the
// buttons of 50 clients. Goal (with the pointer query): under 50 µs a move.
#include "BenchRun.h"
#include "Platform/DockIconTracker.h"

#include <benchmark/benchmark.h>

using ferrick::platform::DockIconHit;

static void BM_DockIconHitFiftyClients(benchmark::State &state)
{
    std::vector<DockIconHit> buttons;
    for (int i = 0; i < 50; ++i)
        buttons.push_back(DockIconHit{1000 + i, QStringLiteral("app%1").arg(i), QStringLiteral("App%1").arg(i),
                                      quint64(0x400000 + i), QRect(20 + (i % 25) * 50, 1030, 48, 48)});
    const std::vector<QRect> docks{QRect(0, 1020, 1920, 60)};
    int x = 0;
    for (auto _ : state) {
        x = (x + 37) % 1300;
        benchmark::DoNotOptimize(ferrick::platform::dockIconHitAt(QPoint(x, 1050), docks, buttons));
    }
}
BENCHMARK(BM_DockIconHitFiftyClients);

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
