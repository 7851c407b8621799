// The accent house resolves the appearance once per store change, never per
// paint. This measures that one resolution (effective palette plus the accent
// palette with its contrast searches) for every accent choice, in the style
// and mode that cost the most, and the full house re-evaluation with its
// subtree notification. One 60 Hz frame is 16.7 ms; each must stay far below it.

#include "BenchRun.h"
#include "FerrickDesign/AccentHouse.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDesign/StylePalette.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

using namespace ferrick::design;

namespace {

struct Choice {
    const char *name;
    QVariantMap stored;
};

// Every way the user can choose an accent: the theme's own (the first preset on
// the default palette), each legacy preset (migrated to its seed), the system
// accent colour and a custom colour.
const Choice choices[] = {
    {"theme", {{"accentPreset", "theme"}}},
    {"honey", {{"accentPreset", "honey"}}},
    {"cypress", {{"accentPreset", "cypress"}}},
    {"cerulean", {{"accentPreset", "cerulean"}}},
    {"system", {{"accentPreset", "system"}}},
    {"custom", {{"accentPreset", "custom"}, {"accentCustomHex", 0x1E2A78}}},
};

QVariantMap withAppearance(QVariantMap stored, const char *theme, const char *mode, const char *style)
{
    stored.insert("theme", theme);
    stored.insert("themeMode", mode);
    stored.insert("style", style);
    return stored;
}

void BM_ResolvePerStoreChange(benchmark::State &state, const Choice &choice, const char *theme, const char *mode,
                              const char *style)
{
    ferrick::platform::MemoryDefaultsStore defaults(withAppearance(choice.stored, theme, mode, style));
    AccentStore store(defaults, true);
    for (auto _ : state) {
        const ThemePalette effective = store.appearance().effectivePalette();
        benchmark::DoNotOptimize(store.resolvedPalette(0x007AFF, effective));
    }
}

void BM_HouseReevaluation(benchmark::State &state)
{
    ferrick::platform::MemoryDefaultsStore defaults(withAppearance(choices[5].stored, "ondrel", "light", "hardware"));
    AccentStore store(defaults, true);
    QWidget root;
    for (int i = 0; i < 40; ++i)
        new QWidget(&root);
    auto *house = new AccentHouse(&root, store, [] { return 0x007AFFu; });
    std::uint32_t seed = 0x1E2A78;
    for (auto _ : state) {
        // A real change each time, so the environment differs and the tree is notified.
        store.setCustomHex(++seed & 0xFFFFFF);
    }
    state.counters["evaluations"] = house->evaluationCount();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const Choice &choice : choices) {
        // ondrel/dark: the common case; ondrel/light under hardware and glacier/light
        // under sarang: a dark palette built by lifting, with an accent lifted on top.
        for (auto [theme, mode, style] : {std::tuple{"ondrel", "dark", "ondrel"}, std::tuple{"ondrel", "light", "hardware"},
                                          std::tuple{"glacier", "light", "sarang"}, std::tuple{"seal", "light", "manual"}}) {
            const std::string name = std::string("ResolvePerStoreChange/") + choice.name + "/" + theme + "/" + mode + "/" + style;
            benchmark::RegisterBenchmark(name.c_str(), BM_ResolvePerStoreChange, choice, theme, mode, style)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("HouseReevaluation/custom/ondrel/light/hardware/40widgets", BM_HouseReevaluation)
        ->Unit(benchmark::kMicrosecond);
    return ferrick::bench::run(argc, argv);
}
