// From a hovered dock icon (no hover delay) to the preview panel placed and its
// card drawn with four windows, over a capturer that answers at once (capture
// speed has its own benchmark): the controller's listing and thumbnail loop,
// the panel's placement and one paint of the card. Goal: under 100 ms.
#include "BenchRun.h"
#include "FerrickApp/switcher/DockPreviewPanel.h"
#include "FerrickApp/switcher/DockPreviewView.h"
#include "FerrickDesign/AccentStore.h"
#include "FerrickDock/DockPreviewController.h"
#include "FerrickDock/WindowCapturing.h"
#include "Platform/fake/FakeEventMonitors.h"
#include "Platform/fake/FakePanelWindow.h"
#include "Platform/fake/FakeScreenService.h"
#include "Platform/fake/ManualClock.h"
#include "Platform/fake/ManualMainQueue.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace ferrick;

// Both calls run `done` before they return, on the caller's stack, so the capturer adds no thread
// hand-over or wait of its own to the measured time.
class InstantCapturer final : public dock::WindowCapturing
{
public:
    void windows(const QString &bundleID, std::function<void(std::vector<dock::DockWindow>)> done) override
    {
        std::vector<dock::DockWindow> result;
        for (std::uint32_t i = 1; i <= 4; ++i)
            result.push_back({i, 42, bundleID, QStringLiteral("Window %1").arg(i), QRectF(0, 0, 800 + i, 600), true});
        done(std::move(result));
    }
    void thumbnail(const dock::DockWindow &, int maxPixel, std::function<void(Thumbnail)> done) override
    {
        // A 4:3 picture: `maxPixel` 320 gives 320 by 240. Multiplying before dividing matters, as
        // 3 / 4 alone is 0 in integers.
        QImage image(maxPixel, maxPixel * 3 / 4, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkCyan);
        done(image);
    }
};

// Has nothing to watch: the benchmark loop plays the observer's part by calling
// `observedHoverChanged` itself.
class NoObserver final : public dock::DockHoverObserving
{
public:
    void start() override {}
    void stop() override {}
};

void BM_HoverToPanelFourWindows(benchmark::State &state)
{
    platform::ManualClock clock;
    // The loop neither advances the clock nor runs the queue, so what is timed is the work done
    // inside the calls it makes.
    platform::ManualMainQueue queue{clock};
    dock::MainQueueHoverDelayScheduling delay{queue}, deadlines{queue};
    platform::MemoryDefaultsStore defaults;
    NoObserver observer;
    InstantCapturer capturer;
    dock::DockPreviewController controller{dock::DockPreviewController::Collaborators{
        observer, capturer, dock::DockPreviewPolicy{}, 320, defaults, delay, deadlines, 2.0, true, true, true}};
    controller.setHoverDelay(0);
    platform::FakePanelWindowFactory panels;
    platform::FakeScreenService screens;
    platform::ScreenInfo screen;
    screen.frame = core::Rect{{0, 0}, {1920, 1080}};
    screens.setScreens({screen});
    platform::FakeGlobalEventMonitor events;
    design::AccentStore accent{defaults, true};
    app::DockPreviewPanel panel(controller, {panels, screens, events, queue, &accent, {}, {}, {}});
    // The link from controller to panel: a hover change updates the panel within the same
    // iteration, before the view is painted.
    controller.onHoverChanged = [&] { panel.update(); };
    QImage canvas(520, 160, QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        // `++n % 2` names App1, App0, App1 and so on, so each hover is for another application
        // than the one before. The icon spans 1030 to 1078 on a screen 1080 high, at its bottom
        // edge.
        controller.observedHoverChanged(dock::DockItemHover{QStringLiteral("org.example.App%1").arg(++n % 2),
                                                            QStringLiteral("App"), QRectF(300, 1030, 48, 48)});
        // Paints straight into the canvas without waiting for a paint event. The canvas is made
        // once, outside the loop, so its allocation is not timed.
        panel.view()->render(&canvas);
        benchmark::DoNotOptimize(canvas.constBits());
        // Part of the timed iteration; the next one then starts from a dismissed hover.
        controller.dismissHover();
    }
}
BENCHMARK(BM_HoverToPanelFourWindows)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin; with
    // `offscreen` no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
