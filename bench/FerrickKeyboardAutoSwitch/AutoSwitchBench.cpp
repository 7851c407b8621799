// The auto-switch's work on the main thread for each key: a letter only joins
// the word (goal under 5 µs); a word boundary checks the word in both
// dictionaries and scores it (goal under 1 ms), here with the process's
// Enchant checker and the installed Hunspell dictionaries.
#include "BenchRun.h"
#include "FerrickKeyboardAutoSwitch/AutoSwitchPolicy.h"
#include "Platform/spelling/EnchantSpellChecker.h"

#include <benchmark/benchmark.h>

using namespace ferrick::autoswitch;

namespace {

AutoSwitchPolicy makePolicy()
{
    return AutoSwitchPolicy({WrongLayoutHeuristic::standard(), 1.0, 0.5, 2,
                             SystemWordRecognizer::using_(ferrick::platform::EnchantSpellChecker::shared()), {}},
                            true, true, LayoutLanguage::en);
}

void letter(benchmark::State &state)
{
    AutoSwitchPolicy policy = makePolicy();
    const KeyEvent key = KeyEvent::typing(QStringLiteral("g"));
    int typed = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(policy.ingest(key, 0));
        // A word does not grow for ever: a digit clears it now and then (outside the timing would cost more).
        if (++typed == 12) {
            policy.reset();
            typed = 0;
        }
    }
}
BENCHMARK(letter);

/// A word the dictionaries know as typed: one check.
void boundaryOfARightWord(benchmark::State &state)
{
    AutoSwitchPolicy policy = makePolicy();
    for (auto _ : state) {
        for (const QChar c : QStringLiteral("hello"))
            policy.ingest(QString(c), 0);
        benchmark::DoNotOptimize(policy.ingest(QStringLiteral(" "), 0));
    }
}
BENCHMARK(boundaryOfARightWord)->Unit(benchmark::kMicrosecond);

/// A word no dictionary knows either way: two checks, then the scoring.
void boundaryOfAnUnknownWord(benchmark::State &state)
{
    AutoSwitchPolicy policy = makePolicy();
    // Each boundary past the last one's cooldown, so every one is judged in full.
    double now = 0;
    for (auto _ : state) {
        now += 2;
        for (const QChar c : QStringLiteral("qzxwvt"))
            policy.ingest(QString(c), now);
        benchmark::DoNotOptimize(policy.ingest(QStringLiteral(" "), now));
    }
}
BENCHMARK(boundaryOfAnUnknownWord)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
