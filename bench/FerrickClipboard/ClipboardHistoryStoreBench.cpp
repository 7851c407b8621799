// Insert-with-trim and search latency of the clipboard history store, on a real
// file, with the store filled to its bounds: 20 pinned rows, the 50-row cap and,
// for large copies, the 256 MiB byte budget. Run on demand:
//   build/bench/FerrickClipboardBench --benchmark_counters_tabular=true
#include "BenchRun.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ferrick::clipboard;

namespace {

// Times inserts, searches and listing against a store that is filled before the timed loop starts.
// Each benchmark builds its own Fixture, which opens a database in a temporary directory, inserts
// the pinned rows and then more unpinned ones than the cap allows. Its running serial and clock
// carry on into the timed inserts, so those rows are newer than the filling. Both the stored texts
// and the full-text queries draw on one word list.
constexpr qint64 MiB = 1024 * 1024;

const QStringList words = {
    QStringLiteral("invoice"), QStringLiteral("meeting"), QStringLiteral("password"), QStringLiteral("deploy"),
    QStringLiteral("привет"), QStringLiteral("résumé"), QStringLiteral("kubernetes"), QStringLiteral("release"),
    QStringLiteral("notes"), QStringLiteral("weekly"), QStringLiteral("budget"), QStringLiteral("draft"),
};

QString sentence(int seed)
{
    QStringList parts;
    // Steps of 3 through 12 words visit four of them, three times each: seed 1 gives release1,
    // budget2, meeting3, привет4, release5 and so on. The same text comes back only after 1164
    // seeds.
    for (int i = 0; i < 12; ++i)
        parts.append(words[(seed * 7 + i * 3) % words.size()] + QString::number((seed + i) % 97));
    return parts.join(QLatin1Char(' '));
}

struct Fixture {
    // Declared first so that it is destroyed last, after the store and database that use the
    // directory.
    QTemporaryDir dir;
    std::shared_ptr<ClipboardDatabase> database;
    std::unique_ptr<ClipboardHistoryStore> store;
    double clock = 1'700'000'000;
    int serial = 0;

    explicit Fixture(qint64 payloadBytes)
    {
        database = ClipboardDatabase::open(dir.path());
        store = std::make_unique<ClipboardHistoryStore>(database);
        for (int i = 0; i < ClipboardHistoryStore::maxPinned; ++i) {
            auto item = next(payloadBytes);
            item.isPinned = true;
            // The blob stops at 64 KiB while byteSize keeps the full payload: with 6 MiB payloads,
            // 20 pinned rows write 1.25 MiB instead of 120 MiB.
            store->insert(item, QByteArray(qMin<qint64>(payloadBytes, 64 * 1024), 'p'));
        }
        for (int i = 0; i < ClipboardHistoryStore::historyCap + 5; ++i)
            insert(payloadBytes);
    }

    ClipboardItem next(qint64 payloadBytes)
    {
        ClipboardItem item = ClipboardItem::text(sentence(++serial));
        // Set by hand, because the sentence is far shorter than the payload the row stands for.
        item.byteSize = payloadBytes;
        item.createdAt = ++clock;
        return item;
    }

    void insert(qint64 payloadBytes) { store->insert(next(payloadBytes), QByteArray(payloadBytes, char('a' + serial % 26))); }
};

void insertWithTrim(benchmark::State &state)
{
    const qint64 payload = state.range(0);
    Fixture fixture(payload);
    for (auto _ : state)
        fixture.insert(payload);
    // Read after the loop, these show which bound held: the row cap, or fewer rows under the byte
    // budget.
    state.counters["unpinned_rows"] = double(fixture.store->countUnpinned());
    state.counters["pinned_rows"] = double(fixture.store->countPinned());
    state.SetBytesProcessed(state.iterations() * payload);
}
// 2 KiB texts fill the 50-row cap; 6 MiB images fill the 256 MiB budget (42 rows).
BENCHMARK(insertWithTrim)->Arg(2 * 1024)->Arg(6 * MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void searchFullText(benchmark::State &state)
{
    Fixture fixture(2 * 1024);
    int i = 0;
    for (auto _ : state) {
        auto found = fixture.store->search(words[i++ % words.size()].left(4) + QStringLiteral(" ") + QString::number(i % 97), 50);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(searchFullText)->Unit(benchmark::kMicrosecond)->UseRealTime();

void searchFuzzyFallback(benchmark::State &state)
{
    Fixture fixture(2 * 1024);
    // The letters of "ivce" occur in order in "invoice", which sentence() puts in the texts whose
    // serial divides by three.
    for (auto _ : state) {
        // No token starts with "ivce", so every search ends in the fuzzy match.
        auto found = fixture.store->search(QStringLiteral("ivce"), 50);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(searchFuzzyFallback)->Unit(benchmark::kMicrosecond)->UseRealTime();

void queryNewest(benchmark::State &state)
{
    Fixture fixture(2 * 1024);
    for (auto _ : state) {
        auto items = fixture.store->queryLast(50);
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(queryNewest)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
