// Throughput of SerialQueue::async: how many small tasks per second one queue
// takes from one producer and runs.
#include "BenchRun.h"
#include "Platform/SerialQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

void BM_SerialQueueAsync(benchmark::State &state)
{
    const auto batch = state.range(0);
    ferrick::platform::SerialQueue queue(QStringLiteral("bench.serial"));
    std::atomic<std::int64_t> counter{0};
    for (auto _ : state) {
        for (std::int64_t i = 0; i < batch; ++i)
            queue.async([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
        queue.sync([] {}); // the batch has run once this returns
    }
    state.SetItemsProcessed(state.iterations() * batch);
    benchmark::DoNotOptimize(counter.load());
}
BENCHMARK(BM_SerialQueueAsync)->Arg(1)->Arg(1000)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
