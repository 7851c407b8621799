// The shelf's PDF tools on documents of a realistic size. They run on the PDF
// coordinator's worker, so these are waits a person sees behind the progress
// line, not main-thread costs: a 200-page report turned, split and merged,
// compressed when the rewrite alone helps and when its scanned pictures have
// to be redrawn, and twenty phone photos combined into one document.

#include "BenchRun.h"
#include "FerrickShelf/ShelfPDFTools.h"

#include <benchmark/benchmark.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <string>

using namespace ferrick::shelf;
using Handle = QPDFObjectHandle;

namespace {

Handle mediaBox()
{
    return Handle::newArray(std::vector<Handle>{Handle::newInteger(0), Handle::newInteger(0), Handle::newInteger(612),
                                                Handle::newInteger(792)});
}

/// A page of running text, about as much as a written report holds.
std::string textPage(int number)
{
    std::string content = "BT /F1 10 Tf 12 TL 56 740 Td\n";
    for (int line = 0; line < 55; ++line)
        content += "(Page " + std::to_string(number) + ", line " + std::to_string(line)
                   + ": the quarterly figures and what they mean for the next plan) '\n";
    return content + "ET\n";
}

/// A photo-like JPEG: a gradient with noise, so it neither compresses to nothing nor is all noise.
QByteArray photoJpeg(int width, int height, int seed, int quality)
{
    QImage image(width, height, QImage::Format_RGB888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(seed * 47 % 360, 90, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 47 + 150) % 360, 140, 70));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 3)
            image.setPixel(x, y, qRgb(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

/// Writes `pages` pages to `path`: text pages, or (scanned) one full-page JPEG each.
void writeDocument(const QString &path, int pages, bool scanned)
{
    QPDF pdf;
    pdf.emptyPDF();
    Handle font = pdf.makeIndirectObject(Handle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
    QPDFPageDocumentHelper document(pdf);
    for (int i = 1; i <= pages; ++i) {
        Handle page = Handle::newDictionary();
        page.replaceKey("/Type", Handle::newName("/Page"));
        page.replaceKey("/MediaBox", mediaBox());
        Handle resources = Handle::newDictionary();
        if (scanned) {
            const QByteArray jpeg = photoJpeg(1700, 2200, i, 92);
            Handle image = Handle::newStream(&pdf, jpeg.toStdString());
            image.replaceStreamData(jpeg.toStdString(), Handle::newName("/DCTDecode"), Handle::newNull());
            Handle dict = image.getDict();
            dict.replaceKey("/Type", Handle::newName("/XObject"));
            dict.replaceKey("/Subtype", Handle::newName("/Image"));
            dict.replaceKey("/Width", Handle::newInteger(1700));
            dict.replaceKey("/Height", Handle::newInteger(2200));
            dict.replaceKey("/ColorSpace", Handle::newName("/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", Handle::newInteger(8));
            Handle objects = Handle::newDictionary();
            objects.replaceKey("/Im0", pdf.makeIndirectObject(image));
            resources.replaceKey("/XObject", objects);
            page.replaceKey("/Contents", Handle::newStream(&pdf, std::string("q 612 0 0 792 0 0 cm /Im0 Do Q")));
        } else {
            Handle fonts = Handle::newDictionary();
            fonts.replaceKey("/F1", font);
            resources.replaceKey("/Font", fonts);
            page.replaceKey("/Contents", Handle::newStream(&pdf, textPage(i)));
        }
        page.replaceKey("/Resources", resources);
        document.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
    }
    QPDFWriter writer(pdf, QFile::encodeName(path).constData());
    if (scanned) {
        // Already compact, so the rewrite alone gains nothing and the pictures are redrawn.
        writer.setObjectStreamMode(qpdf_o_generate);
    } else {
        // Stored plainly, as many producers write them: the rewrite has room to gain.
        writer.setCompressStreams(false);
    }
    writer.write();
}

/// The benchmarks' sources, made once.
struct Sources {
    QTemporaryDir folder;
    QString report;    ///< 200 text pages
    QString secondHalf; ///< 100 text pages
    QString scan;      ///< 12 scanned pages
    QStringList photos; ///< 20 photos, 4032×3024

    Sources()
    {
        report = folder.filePath(QStringLiteral("Report.pdf"));
        writeDocument(report, 200, false);
        secondHalf = folder.filePath(QStringLiteral("Appendix.pdf"));
        writeDocument(secondHalf, 100, false);
        scan = folder.filePath(QStringLiteral("Scan.pdf"));
        writeDocument(scan, 12, true);
        for (int i = 0; i < 20; ++i) {
            const QString path = folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(photoJpeg(4032, 3024, 100 + i, 85));
            photos << path;
        }
    }
};

Sources &sources()
{
    static Sources made;
    return made;
}

/// Runs `job` into a fresh output folder each time; the folder's removal is not timed.
template<typename Job>
void timed(benchmark::State &state, Job job)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto out = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        try {
            job(*out);
        } catch (const ShelfPDFError &error) {
            state.SkipWithError(error.message().toStdString().c_str());
            return;
        }
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
}

qint64 fileSize(const QString &path)
{
    return QFileInfo(path).size();
}

void BM_Rotate(benchmark::State &state)
{
    timed(state, [](QTemporaryDir &out) {
        ShelfPDFTools::rotate(sources().report, out.filePath(QStringLiteral("Report rotated.pdf")));
    });
    state.counters["pages"] = 200;
}

void BM_Split(benchmark::State &state)
{
    timed(state, [&](QTemporaryDir &out) {
        const QStringList pages = ShelfPDFTools::split(sources().report, out.filePath(QStringLiteral("Report pages")));
        if (pages.size() != 200)
            state.SkipWithError("not one file per page");
    });
}

void BM_Merge(benchmark::State &state)
{
    timed(state, [](QTemporaryDir &out) {
        ShelfPDFTools::merge({sources().report, sources().secondHalf}, out.filePath(QStringLiteral("Merged.pdf")));
    });
    state.counters["pages"] = 300;
}

/// Compression of `source`, with the sizes before and after.
void compressed(benchmark::State &state, const QString &source)
{
    qint64 after = 0;
    timed(state, [&](QTemporaryDir &out) {
        const QString destination = out.filePath(QStringLiteral("compressed.pdf"));
        ShelfPDFTools::compress(source, destination);
        after = fileSize(destination);
    });
    state.counters["MiBBefore"] = double(fileSize(source)) / (1 << 20);
    state.counters["MiBAfter"] = double(after) / (1 << 20);
}

void BM_CompressText(benchmark::State &state)
{
    compressed(state, sources().report);
}

void BM_CompressScan(benchmark::State &state)
{
    compressed(state, sources().scan);
}

void BM_CombineImages(benchmark::State &state)
{
    qint64 after = 0;
    timed(state, [&](QTemporaryDir &out) {
        const QString destination = out.filePath(QStringLiteral("Photos.pdf"));
        ShelfPDFTools::combineImages(sources().photos, destination);
        after = fileSize(destination);
    });
    state.counters["images"] = 20;
    state.counters["MiBAfter"] = double(after) / (1 << 20);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    sources();
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("PDF/Rotate/200pages", BM_Rotate)->Unit(unit);
    benchmark::RegisterBenchmark("PDF/Split/200pages", BM_Split)->Unit(unit);
    benchmark::RegisterBenchmark("PDF/Merge/200+100pages", BM_Merge)->Unit(unit);
    benchmark::RegisterBenchmark("PDF/Compress/200textPages", BM_CompressText)->Unit(unit);
    benchmark::RegisterBenchmark("PDF/Compress/12scannedPages", BM_CompressScan)->Unit(unit)->Iterations(3);
    benchmark::RegisterBenchmark("PDF/CombineImages/20photos12MP", BM_CombineImages)->Unit(unit)->Iterations(3);
    return ferrick::bench::run(argc, argv);
}
