// One search keystroke over 5,000 notes with checklists, on a real file.
// searchKeystroke: the store's search with the loading of every note it finds,
// lines included. listKeystroke: the store's part of what the tab does (the
// search's listing, then the first 32 notes with their lines). tabKeystroke: what a person waits for in the Notes tab (a
// query typed into the shown tab, its list read, its rows built, laid out and
// drawn; offscreen). The target is under 16 ms. The time is the wall clock;
// the CPU column counts every thread of the process (the store reads on its
// database thread). Run on demand:
//   build-bench/bench/FerrickNotesBench --benchmark_counters_tabular=true
#include "BenchRun.h"
#include "FerrickNotes/NotesDatabase.h"
#include "FerrickNotes/NotesChangeQueue.h"
#include "FerrickNotes/NotesDraftStore.h"
#include "FerrickNotes/NotesDraftWriting.h"
#include "FerrickNotes/NotesEntryView.h"
#include "FerrickNotes/NotesStore.h"
#include "FerrickNotes/NotesStoreWork.h"
#include "Platform/database/DatabaseQueue.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ferrick::notes;

namespace {

constexpr int noteCount = 5000;
constexpr int linesPerNote = 4;

const QStringList words = {
    QStringLiteral("meeting"), QStringLiteral("groceries"), QStringLiteral("Müller"), QStringLiteral("Иван"),
    QStringLiteral("invoice"), QStringLiteral("deploy"),    QStringLiteral("weekend"), QStringLiteral("budget"),
    QStringLiteral("draft"),   QStringLiteral("call"),      QStringLiteral("report"), QStringLiteral("travel"),
};

QString someWords(int seed, int count)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(words[(seed * 7 + i * 5) % words.size()] + QString::number((seed + i) % 89));
    return parts.join(QLatin1Char(' '));
}

struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<NotesDatabase> database;
    std::unique_ptr<NotesStore> store;

    Fixture()
    {
        database = NotesDatabase::open(dir.path());
        store = std::make_unique<NotesStore>(database, 1'800'000'000, [] { return 1'800'000'000.0; });
        // Filling waits for no disk: 5,000 synchronised commits took minutes
        // on a busy machine. The searches read the same file either way.
        setSynchronous(QStringLiteral("OFF"));
        for (int i = 0; i < noteCount; ++i) {
            Note note = *Note::create(someWords(i, 10) + QStringLiteral("\n") + someWords(i + 1, 20), 1'700'000'000 + i);
            for (int line = 0; line < linesPerNote; ++line)
                note.items.push_back(*NoteItem::create(someWords(i * linesPerNote + line, 3), line));
            store->insert(note);
        }
        setSynchronous(QStringLiteral("FULL"));
    }

    void setSynchronous(const QString &mode)
    {
        database->queue().writeWithoutTransaction([&mode](ferrick::platform::DatabaseConnection &db) {
            db.executeScript(QStringLiteral("PRAGMA synchronous = ") + mode);
        });
    }
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

void searchKeystroke(benchmark::State &state, const QString &query)
{
    NotesStore &store = *fixture().store;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<Note> notes = store.search(query);
        found = notes.size();
        benchmark::DoNotOptimize(notes.data());
    }
    state.counters["notes"] = double(found);
}

void listKeystroke(benchmark::State &state, const QString &query)
{
    NotesStore &store = *fixture().store;
    std::size_t listed = 0;
    for (auto _ : state) {
        const std::vector<NotesStore::ListedNote> rows = store.listSearch(query);
        std::vector<qint64> first;
        for (std::size_t i = 0; i < rows.size() && i < 32; ++i)
            first.push_back(rows[i].row);
        const std::vector<Note> notes = store.notesAt(first);
        listed = rows.size();
        benchmark::DoNotOptimize(notes.data());
    }
    state.counters["notes"] = double(listed);
}

class NoLegacyDraft final : public NotesDraftLegacyMigrating
{
public:
    std::optional<NotesEditorState> readLegacyDraft() override { return std::nullopt; }
    void deleteLegacyDraft() override {}
};

/// The Notes tab over the fixture's store, shown at the panel's size.
struct TabFixture {
    ferrick::platform::ManualClock clock;
    ferrick::platform::ManualMainQueue queue{clock};
    NoLegacyDraft legacy;
    NotesDraftStore drafts{std::make_unique<ImmediateNotesDraftWriting>(*fixture().store), std::make_unique<MainQueueNotesDraftScheduling>(queue), legacy, 1.5,
                           [] { return 1'800'000'000.0; }};
    ImmediateNotesStoreWork work{*fixture().store};
    NotesChangeQueue changes{work, queue};
    std::unique_ptr<NotesEntryView> view;

    TabFixture()
    {
        view = std::make_unique<NotesEntryView>(NotesEntryView::Inputs{
            work, changes, queue, drafts, [](const Note &) {}, [] { return 1'800'000'000.0; }});
        view->resize(420, 560);
        view->show();
        QApplication::processEvents();
    }
};

/// Made on first use and ended by main() while the application still exists:
/// a widget must not outlive it.
std::unique_ptr<TabFixture> &tabFixtureHolder()
{
    static std::unique_ptr<TabFixture> holder;
    return holder;
}

TabFixture &tabFixture()
{
    std::unique_ptr<TabFixture> &holder = tabFixtureHolder();
    if (!holder)
        holder = std::make_unique<TabFixture>();
    return *holder;
}

void tabKeystroke(benchmark::State &state, const QString &query)
{
    NotesEntryView &view = *tabFixture().view;
    for (auto _ : state) {
        view.setQuery(query);
        // The rows replaced go, the new ones are laid out and drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    state.counters["notes"] = double(view.listedCount());
}

} // namespace

BENCHMARK_CAPTURE(searchKeystroke, FirstLetter, QStringLiteral("m"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, Word, QStringLiteral("meeting1"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, Cyrillic, QStringLiteral("ив"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, TwoWords, QStringLiteral("call deploy"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchKeystroke, ClearedShowsEveryNote, QString())->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(listKeystroke, FirstLetter, QStringLiteral("m"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listKeystroke, Word, QStringLiteral("meeting1"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listKeystroke, Cyrillic, QStringLiteral("ив"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listKeystroke, TwoWords, QStringLiteral("call deploy"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(listKeystroke, ClearedShowsEveryNote, QString())->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tabKeystroke, FirstLetter, QStringLiteral("m"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tabKeystroke, Word, QStringLiteral("meeting1"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tabKeystroke, Cyrillic, QStringLiteral("ив"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tabKeystroke, TwoWords, QStringLiteral("call deploy"))->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tabKeystroke, ClearedShowsEveryNote, QString())->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int status = ferrick::bench::run(argc, argv);
    tabFixtureHolder().reset();
    return status;
}
