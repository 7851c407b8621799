// Throughput of the hotkey routing core (what runs on the transport's thread
// for every key event) and the end-to-end delay from an X key event to the
// subscriber's handler on the main thread.
#include "BenchRun.h"
#include "FerrickCore/ClipboardHotkey.h"
#include "FerrickCore/HotkeyRouter.h"

#include "Platform/QtMainQueue.h"
#include "Platform/fake/FakeHotkeyTransport.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/x11/X11HotkeyTransport.h"

#include "Platform/XvfbServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>

using namespace ferrick::core;
using namespace ferrick::platform;
using Kind = HotkeyKeyEvent::Kind;

namespace {

const ModifierFlags shiftCommand = ModifierFlags::shift | ModifierFlags::command;

/// A router on a fake transport with the four feature shortcuts installed.
struct FakeRig {
    ManualClock clock;
    ManualMainQueue queue{clock};
    FakeHotkeyTransport *tap = nullptr;
    std::unique_ptr<HotkeyRouter> router;
    std::vector<std::unique_ptr<ClipboardHotkey>> shortcuts;
    int triggers = 0;

    FakeRig()
    {
        auto transport = std::make_unique<FakeHotkeyTransport>();
        tap = transport.get();
        router = std::make_unique<HotkeyRouter>(std::move(transport), nullptr, queue);
        const HotkeyBinding bindings[] = {
            HotkeyBinding::defaultBinding(),
            HotkeyBinding(45, ModifierFlags::option | ModifierFlags::command),
            HotkeyBinding(2, ModifierFlags::control | ModifierFlags::option),
            HotkeyBinding(49, ModifierFlags::control | ModifierFlags::option | ModifierFlags::command),
        };
        for (const auto &binding : bindings) {
            shortcuts.push_back(std::make_unique<ClipboardHotkey>(binding, nullptr, nullptr, *router,
                                                                  [this] { ++triggers; }));
            shortcuts.back()->install();
        }
    }
};

// Ordinary typing: every key-down is offered to every claim and passes.
void BM_RouteUnclaimedKey(benchmark::State &state)
{
    FakeRig rig;
    const HotkeyKeyEvent down{Kind::KeyDown, 0, ModifierFlags{}, false};
    const HotkeyKeyEvent up{Kind::KeyUp, 0, ModifierFlags{}, false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.tap->send(down));
        benchmark::DoNotOptimize(rig.tap->send(up));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RouteUnclaimedKey);

// A shortcut press: claimed, swallowed, delivered (the delivery is posted, and
// the queue is drained outside the timing).
void BM_RouteClaimedChord(benchmark::State &state)
{
    FakeRig rig;
    const HotkeyKeyEvent down{Kind::KeyDown, 9, shiftCommand, false};
    const HotkeyKeyEvent up{Kind::KeyUp, 9, shiftCommand, false};
    std::int64_t sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.tap->send(down));
        benchmark::DoNotOptimize(rig.tap->send(up));
        if (++sent % 1024 == 0) {
            state.PauseTiming();
            rig.queue.runPending();
            state.ResumeTiming();
        }
    }
    rig.queue.runPending();
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["triggers"] = rig.triggers;
}
BENCHMARK(BM_RouteClaimedChord);

// From an XTest key press sent to a private Xvfb to the shortcut's handler on
// the main thread: grab, routing on the transport thread, the post to the
// main queue and Qt's event loop.
void BM_X11KeyEventToMainThreadHandler(benchmark::State &state)
{
    ferrick::testsupport::XvfbServer server;
    if (!server.isRunning()) {
        state.SkipWithError(("no Xvfb: " + server.failure().toStdString()).c_str());
        return;
    }
    QtMainQueue queue;
    HotkeyRouter router(std::make_unique<X11HotkeyTransport>(X11HotkeyTransport::Mode::GrabAndRecord,
                                                             server.displayName()),
                        nullptr, queue);
    bool triggered = false;
    ClipboardHotkey shortcut(HotkeyBinding::defaultBinding(), nullptr, nullptr, router, [&] { triggered = true; });
    shortcut.install();

    Display *display = XOpenDisplay(server.displayName().constData());
    const KeyCode super = XKeysymToKeycode(display, XK_Super_L);
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    XTestFakeKeyEvent(display, super, True, CurrentTime);
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XSync(display, False);

    for (auto _ : state) {
        triggered = false;
        const auto start = std::chrono::steady_clock::now();
        XTestFakeKeyEvent(display, v, True, CurrentTime);
        XFlush(display);
        const auto deadline = start + std::chrono::seconds(5);
        while (!triggered && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        const auto end = std::chrono::steady_clock::now();
        if (!triggered) {
            state.SkipWithError("the shortcut did not arrive within 5 s");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        XTestFakeKeyEvent(display, v, False, CurrentTime);
        XSync(display, False);
    }
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
    XTestFakeKeyEvent(display, super, False, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    shortcut.uninstall();
}
BENCHMARK(BM_X11KeyEventToMainThreadHandler)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
