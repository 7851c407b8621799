// A welcome illustration moves for as long as its page shows. This shows each
// moving kind in a window of the welcome's size, offscreen, and lets it swing
// for one whole cycle (there and back, 3.6 s of the event loop), measuring the
// processor time the process spent meanwhile. The counter "cpu_percent" is
// that time as a share of one core; the goal is at most 5. A second case
// measures one frame's drawing of each kind on its own.

#include "BenchRun.h"
#include "FerrickWelcomeViews/WelcomeScene.h"

#include "FerrickDesign/DesignEnvironment.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <ctime>

using ferrick::core::HubSurfaceID;
using ferrick::welcome::WelcomeScene;
using Kind = WelcomeScene::Kind;

namespace {

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void BM_SceneOnScreen(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    QWidget window;
    window.resize(560, 572);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(32, 32, 32, 32);
    auto *scene = new WelcomeScene(kind, HubSurfaceID::Notch, false);
    layout->addWidget(scene);
    layout->addStretch(1);
    window.show();
    QApplication::processEvents();
    double share = 0;
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(2 * WelcomeScene::swingMs, &loop, &QEventLoop::quit);
        loop.exec();
        share = (processCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
    }
    state.counters["cpu_percent"] = share * 100;
    state.SetLabel(scene->isAnimating() ? "moving" : "still");
}
BENCHMARK(BM_SceneOnScreen)
    ->DenseRange(int(Kind::Intro), int(Kind::Notes))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SceneFrame(benchmark::State &state)
{
    const Kind kind = Kind(state.range(0));
    QImage image(496, WelcomeScene::height(kind), QImage::Format_ARGB32_Premultiplied);
    const ferrick::design::DesignEnvironment environment;
    double phase = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        WelcomeScene::paint(painter, QRectF(image.rect()), kind, HubSurfaceID::Notch, phase, environment);
        phase = phase >= 1 ? 0 : phase + 1.0 / 108;
    }
}
BENCHMARK(BM_SceneFrame)->DenseRange(int(Kind::Intro), int(Kind::Notes))->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return ferrick::bench::run(argc, argv);
}
