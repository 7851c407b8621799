// One window picture of a 1920 × 1080 window scaled to 440 pixels, on a
// private desktop with its compositing manager. Goal: at most 30 ms.
#include "BenchRun.h"
#include "PrivateDesktop.h"

#include "Platform/x11/X11CompositeWindowCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

using namespace ferrick;

void Capture1920x1080To440(benchmark::State &state)
{
    e2e::PrivateDesktop desktop;
    if (!desktop.isRunning()) {
        state.SkipWithError(desktop.failure().toUtf8().constData());
        return;
    }
    Display *display = XOpenDisplay(desktop.displayName().constData());
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1920, 1080, 0, 0, 0x3366cc);
    XMapWindow(display, window);
    XSync(display, False);
    // The window manager frames and shows it.
    for (int i = 0; i < 100; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::X11CompositeWindowCapture capture(desktop.displayName());
    if (!capture.capture(window, 440)) { // redirects the window once
        state.SkipWithError("the window could not be captured");
        return;
    }
    for (auto _ : state) {
        auto image = capture.capture(window, 440);
        benchmark::DoNotOptimize(image);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
BENCHMARK(Capture1920x1080To440)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    return ferrick::bench::run(argc, argv);
}
