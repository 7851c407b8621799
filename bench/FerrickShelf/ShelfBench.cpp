// Two main-thread costs of the shelf. A copied image is taken on the main
// thread (decoded once to prove it is an image, hashed, added): a 3840×2160
// PNG must take under 150 ms. A drag-out starts by making the file's private
// copy: 100 MB must take under 1 s.

#include "BenchRun.h"
#include "FerrickShelf/CopiedImageShelfIntake.h"
#include "FerrickShelf/ShelfController.h"
#include "FerrickShelf/ShelfDragOutPolicy.h"
#include "Platform/fake/MemoryDefaultsStore.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace ferrick::shelf;

namespace {

/// A screenshot-like 4K PNG: gradients and shapes, not one flat colour.
QByteArray screenshotPng(int seed)
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3840, 2160);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 180) % 360, 160, 60));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random{quint32(seed)};
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromRgb(random.generate()));
        painter.drawRect(random.bounded(3700), random.bounded(2050), random.bounded(10, 400), random.bounded(10, 200));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void BM_CopiedImageIntake4K(benchmark::State &state)
{
    ferrick::platform::MemoryDefaultsStore defaults;
    ShelfController controller([] { return 0.0; }, 50, 26214400, defaults);
    controller.setPutCopiedImages(true);
    CopiedImageShelfIntake intake(controller, std::nullopt);
    intake.start();
    // Two different images taken in turn: each call is a new image, never a repeat.
    const QByteArray images[2] = {screenshotPng(1), screenshotPng(2)};
    int which = 0;
    for (auto _ : state) {
        intake.receive(images[which], std::nullopt);
        which = 1 - which;
        if (intake.lastDecision() != QLatin1String("added"))
            state.SkipWithError("the image was not taken");
    }
    state.counters["pngMiB"] = double(images[0].size()) / (1 << 20);
}

void BM_DragOutCopy100MB(benchmark::State &state)
{
    QTemporaryDir sources;
    QTemporaryDir root;
    const QString source = sources.filePath(QStringLiteral("large.bin"));
    {
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        const QByteArray chunk(1 << 20, 'x');
        for (int i = 0; i < 100; ++i)
            file.write(chunk);
    }
    for (auto _ : state) {
        if (!ShelfDragOutPolicy::materialize(source, root.path()))
            state.SkipWithError("no copy");
        state.PauseTiming();
        ShelfDragOutPolicy::cleanupStaleCopies(root.path(), 0, 1e12); // every copy goes
        state.ResumeTiming();
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("CopiedImageIntake/3840x2160png", BM_CopiedImageIntake4K)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DragOutStart/100MB", BM_DragOutCopy100MB)->Unit(benchmark::kMillisecond);
    return ferrick::bench::run(argc, argv);
}
