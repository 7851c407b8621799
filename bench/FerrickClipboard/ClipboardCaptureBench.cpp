// Capture latency: from the poll that sees a change to the row being stored,
// for a text copy, into a history already filled to its bounds on a real
// file. Goal: at most 5 ms for text.
//   FakePasteboard: the service's own work (queue hop, read, rules, insert).
//   X11Pasteboard (only when $DISPLAY is set): the same through the X server,
//   with a second pasteboard as the other application that copied.
// Run on demand: build/bench/FerrickClipboardBench --benchmark_filter=Capture
#include "FerrickClipboard/ClipboardCaptureService.h"
#include "FerrickClipboard/ClipboardDatabase.h"
#include "FerrickClipboard/ClipboardHistoryStore.h"
#include "FerrickClipboard/GeneralPasteboardContentReader.h"
#include "FerrickClipboard/PasteboardAccessState.h"
#include "FerrickClipboard/PasteboardObserver.h"
#include "FerrickClipboard/PasteboardReadGate.h"
#include "FerrickClipboard/PasteboardTypeTable.h"
#include "Platform/fake/FakePasteboard.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"
#include "Platform/x11/X11Pasteboard.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <thread>

using namespace ferrick;
using namespace ferrick::clipboard;

namespace {

class Reads final : public PasteboardAccessProviding
{
public:
    PasteboardAccessState currentAccess() const override { return PasteboardAccessState::Reads; }
};

/// The service over `pasteboard`; each iteration copies a new text with
/// `copy`, then times handlePasteboardChange() until the row is stored.
void runCapture(benchmark::State &state, platform::Pasteboard &pasteboard,
                const std::function<void(const QString &)> &copy)
{
    QTemporaryDir dir;
    std::shared_ptr<ClipboardDatabase> database = ClipboardDatabase::open(dir.path());
    ClipboardHistoryStore store(database);
    platform::MemoryDefaultsStore defaults;
    platform::ManualClock clock{1'700'000'000};
    platform::ManualMainQueue queue{clock};
    Reads access;
    PasteboardReadGate gate;
    GeneralPasteboardChangeCountProvider changeCount(pasteboard);
    ClipboardCaptureService service(ClipboardCaptureService::Dependencies{
        std::make_shared<GeneralPasteboardContentReader>(pasteboard), store, defaults, queue, access, gate,
        [] { return FrontmostApplication{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}; },
        nullptr, nullptr, &changeCount});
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

void CaptureTextThroughX11(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no $DISPLAY");
        return;
    }
    platform::X11Pasteboard pasteboard;
    platform::X11Pasteboard otherApplication;
    if (!pasteboard.isAvailable() || !otherApplication.isAvailable()) {
        state.SkipWithError("no X display with XFixes");
        return;
    }
    runCapture(state, pasteboard,
               [&](const QString &text) { otherApplication.write(PasteboardTypeTable::textRepresentations(text)); });
}
BENCHMARK(CaptureTextThroughX11)->Unit(benchmark::kMillisecond);

} // namespace
