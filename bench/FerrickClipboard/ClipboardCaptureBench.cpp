// Capture latency: from the poll that sees a change to the row being stored,
// for a text copy, into a history already filled to its bounds on a real
// file. Goal: at most 5 ms for text.
//   FakePasteboard: the service's own work (queue hop, read, rules, insert).
//   X11Pasteboard (in builds with the desktop harness): the same through an X
//   server of its own (a private desktop), with a second pasteboard as the
//   other application that copied.
// A 20 MB text: the privacy rules' judgement of it, and its whole capture with
// the longest stretch the main thread spends in it (the judging runs on the
// read queue). Goal: that stretch under 50 ms.
// A 25 MB picture, copied as a file and as image data: the longest stretch
// the main thread spends in its capture. Goal: under 50 ms; over it the
// program fails.
// Run on demand: build/bench/FerrickClipboardBench --benchmark_filter=Capture
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "FerrickClipboard/PrivacyFilter.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/x11/X11Pasteboard.h"
#if ONDREL_BENCH_PRIVATE_DESKTOP
#include "PrivateDesktop.h"
#endif

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace ferrick;
using namespace ferrick::clipboard;

namespace {

class Reads final : public PasteboardAccessProviding
{
public:
    PasteboardAccessState currentAccess() const override { return PasteboardAccessState::Reads; }
};

/// The capture service over `pasteboard`, storing into a history on a real
/// file, with the manual main queue driven by the benchmark's thread.
struct CaptureRig {
    explicit CaptureRig(platform::Pasteboard &pasteboard, std::function<bool(const QString &)> judgeText = {})
        : changeCount(pasteboard)
        , service(ClipboardCaptureService::Dependencies{
              std::make_shared<GeneralPasteboardContentReader>(pasteboard), store, defaults, queue, access, gate,
              [] { return FrontmostApplication{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}; },
              nullptr, nullptr, &changeCount, std::move(judgeText)})
    {
    }

    QTemporaryDir dir;
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::open(dir.path());
    ClipboardHistoryStore store{database};
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    Reads access;
    PasteboardReadGate gate;
    GeneralPasteboardChangeCountProvider changeCount;
    ClipboardCaptureService service;
};

/// The service over `pasteboard`; each iteration copies a new text with
/// `copy`, then times handlePasteboardChange() until the row is stored.
void runCapture(benchmark::State &state, platform::Pasteboard &pasteboard,
                const std::function<void(const QString &)> &copy)
{
    CaptureRig rig(pasteboard);
    ClipboardHistoryStore &store = rig.store;
    ClipboardCaptureService &service = rig.service;
    platform::ManualMainQueue &queue = rig.queue;
    for (int i = 0; i < ClipboardHistoryStore::historyCap + 5; ++i)
        store.insert(ClipboardItem::text(QStringLiteral("filler %1").arg(i)), std::nullopt);

    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = pasteboard.changeCount();
        copy(QStringLiteral("copied text number %1 with some words in it").arg(++serial));
        while (pasteboard.changeCount() == before) // the X server's notice arrives on another thread
            std::this_thread::yield();
        state.ResumeTiming();
        bool done = false;
        service.handlePasteboardChange([&done] { done = true; });
        while (!done) {
            queue.runPending();
            if (!done)
                std::this_thread::yield();
        }
    }
    if (store.countUnpinned() != ClipboardHistoryStore::historyCap)
        state.SkipWithError("rows were not stored");
}

void CaptureTextFromFakePasteboard(benchmark::State &state)
{
    platform::FakePasteboard pasteboard;
    runCapture(state, pasteboard, [&](const QString &text) {
        pasteboard.copy(PasteboardTypeTable::textRepresentations(text), 4242);
    });
}
BENCHMARK(CaptureTextFromFakePasteboard)->Unit(benchmark::kMillisecond);

#if ONDREL_BENCH_PRIVATE_DESKTOP
void CaptureTextThroughX11(benchmark::State &state)
{
    // A desktop of its own: the figure does not hang on the terminal's $DISPLAY
    // or on what the person's own clipboard owners do meanwhile.
    e2e::PrivateDesktop desktop;
    if (!desktop.isRunning()) {
        state.SkipWithError(desktop.failure().toUtf8().constData());
        return;
    }
    platform::X11Pasteboard pasteboard(desktop.displayName());
    platform::X11Pasteboard otherApplication(desktop.displayName());
    if (!pasteboard.isAvailable() || !otherApplication.isAvailable()) {
        state.SkipWithError("no X display with XFixes");
        return;
    }
    runCapture(state, pasteboard,
               [&](const QString &text) { otherApplication.write(PasteboardTypeTable::textRepresentations(text)); });
}
BENCHMARK(CaptureTextThroughX11)->Unit(benchmark::kMillisecond);
#endif

constexpr qsizetype largeCopyBytes = 20'000'000;

/// `label` followed by harmless words, `largeCopyBytes` long.
QString largeText(const QString &label)
{
    const QString words = QStringLiteral("plain words, nothing secret in them; ");
    QString text = label + QLatin1Char(' ') + words.repeated(largeCopyBytes / words.size() + 1);
    text.truncate(largeCopyBytes);
    return text;
}

void JudgeTwentyMegabyteText(benchmark::State &state)
{
    const QString text = largeText(QStringLiteral("judged"));
    for (auto _ : state)
        benchmark::DoNotOptimize(PrivacyFilter::looksLikeSecret(text));
}
BENCHMARK(JudgeTwentyMegabyteText)->Unit(benchmark::kMillisecond);

void CaptureTwentyMegabyteText(benchmark::State &state)
{
    platform::FakePasteboard pasteboard;
    // This thread drives the manual main queue: it is the main thread.
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> judgedOnMain{0};
    CaptureRig rig(pasteboard, [&](const QString &text) {
        judgedOnMain += std::this_thread::get_id() == mainThread;
        return PrivacyFilter::looksLikeSecret(text);
    });
    ClipboardHistoryStore &store = rig.store;
    ClipboardCaptureService &service = rig.service;
    platform::ManualMainQueue &queue = rig.queue;

    double longestMain = 0;
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pasteboard.copy(PasteboardTypeTable::textRepresentations(largeText(QStringLiteral("copy %1").arg(++serial))));
        state.ResumeTiming();
        bool done = false;
        service.handlePasteboardChange([&done] { done = true; });
        while (!done) {
            const auto start = std::chrono::steady_clock::now();
            queue.runPending();
            longestMain = std::max(
                longestMain, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            if (!done)
                std::this_thread::yield();
        }
    }
    state.counters["longest_main_ms"] = longestMain;
    state.counters["judged_on_main"] = judgedOnMain.load();
    if (store.countUnpinned() != std::min<qint64>(serial, ClipboardHistoryStore::historyCap))
        state.SkipWithError("rows were not stored");
}
BENCHMARK(CaptureTwentyMegabyteText)->Unit(benchmark::kMillisecond)->Iterations(5);

/// A PNG file of about `megabytes` (noise does not compress).
QString noisePictureFile(const QString &folder, double megabytes)
{
    const int side = int(std::sqrt(double(megabytes) * 1024 * 1024 / 4));
    QImage image(side, side, QImage::Format_ARGB32);
    std::uint32_t seed = 2463534242u;
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<std::uint32_t *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            line[x] = seed;
        }
    }
    const QString path = folder + QStringLiteral("/photo.png");
    image.save(path, "PNG", 0);
    return path;
}

/// The longest the main thread may spend at a time on a copied picture.
constexpr double pictureMainGoalMs = 50;

/// Copies `representations` (a 25 MB picture), then drives the capture until
/// its row and thumbnail are stored. The main thread's part is the call that
/// starts the capture and every turn of its queue; the longest of them is the
/// figure, and the run fails over the goal (`make bench` then fails). The
/// whole capture's time is not judged: the decoding runs on the read queue,
/// where it may take as long as it needs.
void capturePicture(benchmark::State &state, const std::vector<platform::PasteboardRepresentation> &representations)
{
    platform::FakePasteboard pasteboard;
    CaptureRig rig(pasteboard);
    double longestMain = 0;
    const auto timedOnMain = [&longestMain](const std::function<void()> &work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        longestMain = std::max(
            longestMain, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.store.clear();
        pasteboard.copy(representations);
        state.ResumeTiming();
        bool done = false;
        timedOnMain([&] { rig.service.handlePasteboardChange([&done] { done = true; }); });
        while (!done) {
            timedOnMain([&] { rig.queue.runPending(); });
            if (!done)
                std::this_thread::yield();
        }
        const auto rows = rig.store.queryLast(1);
        stored += !rows.empty() && rows.front().thumbnailBlob.has_value();
    }
    state.counters["longest_main_ms"] = longestMain;
    if (stored != int(state.iterations())) {
        state.SkipWithError("the picture's row or its thumbnail was not stored");
        return;
    }
    if (longestMain > pictureMainGoalMs)
        state.SkipWithError(QStringLiteral("the main thread was held %1 ms at once, over the goal of %2 ms")
                                .arg(longestMain, 0, 'f', 1)
                                .arg(pictureMainGoalMs)
                                .toStdString()
                                .c_str());
}

// A 25 MB picture copied as a file: its thumbnail is decoded from the file on
// the read queue. Goal: the longest stretch on the main thread under 50 ms.
void CaptureTwentyFiveMegabytePictureFile(benchmark::State &state)
{
    QTemporaryDir pictures;
    const QString path = noisePictureFile(pictures.path(), 25);
    capturePicture(state, PasteboardTypeTable::fileRepresentations({QUrl::fromLocalFile(path)}));
    state.counters["file_mb"] = double(QFileInfo(path).size()) / (1024 * 1024);
}
BENCHMARK(CaptureTwentyFiveMegabytePictureFile)->Unit(benchmark::kMillisecond)->Iterations(3);

// A picture copied as image data (as an image editor copies), just under the
// 25 MiB the capture takes: its size and thumbnail are decoded on the read
// queue. Goal as above.
void CaptureTwentyFiveMegabytePicture(benchmark::State &state)
{
    QTemporaryDir pictures;
    QFile file(noisePictureFile(pictures.path(), 24.9));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the picture could not be made");
        return;
    }
    const QByteArray picture = file.readAll();
    capturePicture(state, {{PasteboardTypeTable::pngTarget(), picture}});
    state.counters["picture_mb"] = double(picture.size()) / (1024 * 1024);
}
BENCHMARK(CaptureTwentyFiveMegabytePicture)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
