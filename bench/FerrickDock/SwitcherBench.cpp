// Listing and ordering the switchable windows, which runs on the main thread
// at every opening of the switcher. Goal: 200 windows in at most 1 ms.
#include "BenchRun.h"
#include "FerrickDock/LiveSwitcherWindowSource.h"
#include "FerrickDock/SwitcherOrder.h"
#include "Platform/fake/FakeRunningWindowList.h"

#include <benchmark/benchmark.h>

namespace {

using namespace ferrick;

// Times source.windows() and SwitcherOrder::arrange() together over 200 fake windows, built once
// outside the loop and shared by 40 process ids, five windows each.
void WindowsAndOrderOf200(benchmark::State &state)
{
    platform::FakeRunningWindowList list;
    for (int i = 0; i < 200; ++i) {
        platform::ClientWindow client;
        client.windowId = quint64(0x1000000 + i);
        client.pid = 1000 + i % 40;
        client.wmClass = QStringLiteral("Program%1").arg(i % 40);
        // As 10 divides 40, the five windows of one process agree: those of pids 1000, 1010, 1020
        // and 1030 are not regular.
        client.isRegular = i % 10 != 0;
        client.title = QStringLiteral("Document %1").arg(i);
        client.frame = QRect(i, i, 800, 600);
        client.desktop = i % 3 == 0 ? 1 : 0;
        client.isViewable = i % 3 != 0;
        client.isHidden = i % 7 == 0;
        list.windows.push_back(client);
    }
    std::vector<std::int32_t> activation;
    // Lists the pids from 1039 down to 1000, the reverse of the order in which the windows first
    // introduce them.
    for (int pid = 1039; pid >= 1000; --pid)
        activation.push_back(pid);
    dock::LiveSwitcherWindowSource source(list, nullptr, 1);
    for (auto _ : state) {
        auto ordered = dock::SwitcherOrder::arrange(source.windows(), activation);
        benchmark::DoNotOptimize(ordered);
    }
}
BENCHMARK(WindowsAndOrderOf200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
