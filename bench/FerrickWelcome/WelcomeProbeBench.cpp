// One try-it tick of the clipboard probe against a clipboard history of
// 10,000 rows on a real file: the tick reads the newest row on the main
// thread every 0.5 s, so it must stay well under a millisecond. Run on demand:
//   build/bench/FerrickWelcomeBench
#include "BenchRun.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickWelcome/WelcomeProbeModel.h"
#include "Platform/database/DatabaseConnection.h"
#include "Platform/database/DatabaseQueue.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace ferrick;

namespace {

constexpr int historyRows = 10'000;

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<clipboard::ClipboardDatabase> database = clipboard::ClipboardDatabase::open(dir.path());
    std::unique_ptr<clipboard::ClipboardHistoryStore> store
        = std::make_unique<clipboard::ClipboardHistoryStore>(database);

    Fixture()
    {
        // The store keeps its history trimmed; rows are written directly so the
        // table holds as many as an old, large history could.
        database->queue().write([](platform::DatabaseConnection &db) {
            for (int i = 0; i < historyRows; ++i) {
                db.execute(QStringLiteral("INSERT INTO clipboard_items (uuid, kind, preview, byte_size, "
                                          "source_bundle_id, source_app_name, is_pinned, is_private, created_at) "
                                          "VALUES (?, 'text', ?, 64, NULL, NULL, 0, ?, ?)"),
                           {platform::DatabaseValue(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                            platform::DatabaseValue(QStringLiteral("copied line number %1").arg(i)),
                            platform::DatabaseValue(i % 17 == 0),
                            platform::DatabaseValue(1'700'000'000.0 + i)});
            }
        });
    }
};

void clipboardProbeTick(benchmark::State &state)
{
    Fixture fixture;
    clipboard::ClipboardHistoryStore *store = fixture.store.get();
    welcome::WelcomeProbeModel::Sensors sensors = welcome::WelcomeProbeModel::Sensors::none();
    sensors.latestClipboardText = [store]() -> std::optional<QString> {
        const auto items = store->queryLast(1);
        return items.empty() ? std::nullopt : std::optional<QString>(items.front().preview);
    };
    auto model = welcome::WelcomeProbeModel::make(sensors, std::make_shared<welcome::InertWelcomePoller>());
    model->begin(7);
    for (auto _ : state)
        model->tick();
    if (model->isDone(7))
        state.SkipWithError("the probe finished on a history without the sample line");
}
BENCHMARK(clipboardProbeTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
