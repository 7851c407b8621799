// One layout of the hub footer's limits lines: both ladders of rungs built
// from the readings, then measured in the footer's font to pick the rung that
// fits. The target is 1 ms per layout.
#include "BenchRun.h"
#include "FerrickLimits/LimitsFooterRow.h"
#include "FerrickLimits/LimitsFormatter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>

using namespace ferrick::limits;

namespace {

void BM_FooterLayout(benchmark::State &state, double width)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    const CodexLimitsState codex = LimitsAvailable<CodexLimitsSnapshot>{
        {CodexLimitsWindow{42, 300, now + 3 * 3600}, CodexLimitsWindow{13, 10080, now + 4 * 86400}, now - 600}};
    const ClaudeStatuslineState statusline = LimitsAvailable<ClaudeStatuslineSnapshot>{
        {ClaudeStatuslineWindow{81, now + 2 * 3600}, ClaudeStatuslineWindow{20, now + 5 * 86400}, now - 60}};
    const ClaudeUsageState usage = LimitsAvailable<ClaudeUsageSnapshot>{{1'500'000, false, std::nullopt, now - 60}};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    for (auto _ : state) {
        const auto picked = LimitsFooterRungs::pick(
            LimitsFormatter::codexRungs(codex, zone, now),
            LimitsFormatter::claudeRungs(usage, statusline, LimitsNotInstalled{}, zone, now), width,
            &LimitsFooterRow::textWidth);
        benchmark::DoNotOptimize(picked);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Wide: the first rungs fit; narrow: every rung is measured.
    benchmark::RegisterBenchmark("FooterLayout/wide", BM_FooterLayout, 2000.0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FooterLayout/narrow", BM_FooterLayout, 50.0)->Unit(benchmark::kMicrosecond);
    return ferrick::bench::run(argc, argv);
}
