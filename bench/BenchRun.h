#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

/// How every benchmark program runs its benchmarks. A benchmark whose set-up
/// fails stops with State::SkipWithError; the library then reports it and goes
/// on, and its own main would still end with 0, so `make bench` would pass
/// without having measured anything. Here such a run fails the program.
namespace ferrick::bench {

/// The console's table, and the names of the benchmarks that stopped with an error.
class ErrorCountingReporter final : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                failed.push_back(run.benchmark_name() + ": " + run.error_message);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::vector<std::string> failed;
};

/// Runs the benchmarks the command line chooses (all by default); the
/// program's exit status: 1 for an unknown argument, when nothing ran, or
/// when any benchmark stopped with an error, else 0.
inline int run(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ErrorCountingReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const std::string &failure : reporter.failed)
        std::fprintf(stderr, "failed: %s\n", failure.c_str());
    if (!reporter.failed.empty())
        return 1;
    if (ran == 0) {
        std::fprintf(stderr, "no benchmark ran\n");
        return 1;
    }
    return 0;
}

} // namespace ferrick::bench
